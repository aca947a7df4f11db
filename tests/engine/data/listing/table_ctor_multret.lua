local t = {f()}
t = {f(), g()}
t = {...}
t = {1, ...}
t = {f(), nil}
t = {(f())}
