#ifndef ZORBEL_CART_LEGACY_H
#define ZORBEL_CART_LEGACY_H

// Changes that make carts written by old versions of the format play as
// they did then: channel order of old songs, louder noise, the list
// functions of the first release, slides into silence.

struct vemo_zorbel_cart;

// The line that the one cart known to need the first release's list
// functions prints; carts of version 4 or older holding it get them.
#define LEGACY_API_CART_MARK "zorbel 0.1.1 tech demo"

#define LEGACY_MESSAGE_MS 3000

// By the cart's version; marks the cart as fixed first.
void apply_legacy_changes(vemo_zorbel_cart *cart);

#endif
