-- zorbel launcher
-- lists the carts that come with the player and loads the one chosen.

-- the carts after this one in the bundle, by the names they are mounted
-- under; keep in step with assets/data.desc.
carts={
 {file="meteors.zb",title="meteors",about={"shoot the falling rocks","before they reach your ship."}},
}

sel=1
note=""

function _update()
 if btnp(2) then sel=sel-1 end
 if btnp(3) then sel=sel+1 end
 if sel<1 then sel=#carts end
 if sel>#carts then sel=1 end
 if btnp(4) or btnp(5) then
  local c=carts[sel]
  note="loading "..c.file
  -- the breadcrumb gives the game's pause menu a way back here
  local ok,why=load(c.file,"back to launcher")
  if not ok then note="could not load "..c.file..": "..(why or "?") end
 end
end

function _draw()
 cls(1)
 rectfill(0,0,127,10,12)
 print("zorbel",3,3,1)
 local count=#carts..(#carts==1 and " cart" or " carts")
 print(count,126-#count*4,3,1)
 for i=1,#carts do
  local y=8+i*10
  if i==sel then
   rectfill(0,y-2,127,y+6,13)
   print(">",3,y,7)
  end
  print(carts[i].title,10,y,7)
 end
 local c=carts[sel]
 for i=1,#c.about do
  print(c.about[i],3,88+i*7,6)
 end
 print(note,3,112,8)
 print("up/down choose  o/x play",3,121,5)
end
