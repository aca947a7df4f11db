local Account = {}
Account.__index = Account
function Account.new(b) return setmt({balance = b}, Account) end
function Account:deposit(v) self.balance = self.balance + v return self end
function Account:get() return self.balance end
local acc = Account.new(100)
acc:deposit(50):deposit(25)
rec(acc:get(), acc.balance)
local obj = {name = 'o', parts = {n = 3}}
function obj.parts:count() return self.n end
rec(obj.parts:count())
