-- meteors
-- shoot the falling rocks before they reach your ship.
-- left and right move, o or x fires; x starts again after the game.

function _init()
 best=0
 reset_game()
end

function reset_game()
 px=60 py=112
 shots={} rocks={} sparks={}
 score=0 lives=3 t=0
 over=false
 scroll=0
end

function spawn_rock()
 add(rocks,{x=flr(rnd(120)),y=-8,v=0.5+rnd(1)+min(score,100)/50})
end

function touching(a,b)
 return abs(a.x-b.x)<6 and abs(a.y-b.y)<6
end

function lose_life()
 lives=lives-1
 sfx(2)
 if lives<=0 then
  over=true
  best=max(best,score)
 end
end

function move_rocks()
 for r in all(rocks) do
  r.y=r.y+r.v
  local gone=false
  for s in all(shots) do
   if not gone and touching(r,s) then
    del(shots,s)
    add(sparks,{x=r.x,y=r.y,t=8})
    score=score+1
    sfx(1)
    gone=true
   end
  end
  if not gone and touching(r,{x=px,y=py}) then
   lose_life()
   gone=true
  end
  if gone or r.y>128 then del(rocks,r) end
 end
end

function _update()
 t=t+1
 scroll=(scroll+0.5)%128
 if over then
  if btnp(5) then reset_game() end
  return
 end
 if btn(0) then px=max(0,px-2) end
 if btn(1) then px=min(120,px+2) end
 if btnp(4) or btnp(5) then
  add(shots,{x=px,y=py-6})
  sfx(0)
 end
 if t%max(8,24-flr(score/5))==0 then spawn_rock() end
 for s in all(shots) do
  s.y=s.y-4
  if s.y<-8 then del(shots,s) end
 end
 move_rocks()
 for k in all(sparks) do
  k.t=k.t-1
  if k.t<=0 then del(sparks,k) end
 end
end

function _draw()
 cls(0)
 map(0,0,0,scroll-128,16,16)
 map(0,0,0,scroll,16,16)
 for r in all(rocks) do spr(2,r.x,r.y) end
 for s in all(shots) do spr(3,s.x,s.y) end
 for k in all(sparks) do spr(4,k.x,k.y) end
 print("score "..score,2,2,7)
 print("lives "..lives,98,2,8)
 if over then
  print("game over",46,52,8)
  print("best "..best,50,60,7)
  print("press x to play again",22,70,6)
 else
  spr(1,px,py)
 end
end
