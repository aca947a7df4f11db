#ifndef ZORBEL_CART_HOOKS_H
#define ZORBEL_CART_HOOKS_H

// Gives the runtime its calls into the cart formats (zorbel_hook.cart):
// loading and saving carts, cart data, cstore and reload with files, the
// bundle's embedded carts, include lines, the cart hash and screenshots. The
// player runs it once at start-up.
void zorbel_cart_formats_install();

#endif
