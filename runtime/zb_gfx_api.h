#ifndef ZB_GFX_API_H
#define ZB_GFX_API_H

// The graphics functions carts call: argument rules, camera, colours and the
// draw palette, CPU costs, the print cursor with its scrolling, and the draw
// state they keep.

struct lua_State;

int zb_cls(lua_State *L);
int zb_pset(lua_State *L);
int zb_pget(lua_State *L);
int zb_line(lua_State *L);
int zb_rect(lua_State *L);
int zb_rectfill(lua_State *L);
int zb_circ(lua_State *L);
int zb_circfill(lua_State *L);
int zb_spr(lua_State *L);
int zb_sspr(lua_State *L);
int zb_map(lua_State *L); // also mapdraw
int zb_tline(lua_State *L);
int zb_print(lua_State *L);
int zb_color(lua_State *L);
int zb_cursor(lua_State *L);
int zb_camera(lua_State *L);
int zb_clip(lua_State *L);
int zb_pal(lua_State *L);
int zb_palt(lua_State *L);
int zb_fillp(lua_State *L);
int zb_sget(lua_State *L);
int zb_sset(lua_State *L);
int zb_mget(lua_State *L);
int zb_mset(lua_State *L);
int zb_fget(lua_State *L);
int zb_fset(lua_State *L);
int zb_map_display(lua_State *L); // _map_display

#endif
