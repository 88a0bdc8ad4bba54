-- SPDX-License-Identifier: AGPL-3.0-or-later
-- Writes the MIDI file of a check's region.
-- Usage: ardour7-lua make-midi.lua OUT.mid BPM EVENT...
--   pc:QUARTER:PROGRAM     a program change on channel 1
--   note:QUARTER:KEY:VEL   a note on channel 10, a sixteenth long
package.path = debug.getinfo (1, "S").source:match ("^@(.*/)") .. "?.lua;" .. package.path
local smf = require "smf"

local ppq = 960
local events = {}
for i = 3, #arg do
	local kind, rest = arg[i]:match ("^(%a+):(.*)$")
	local f = {}
	for x in rest:gmatch ("[^:]+") do f[#f + 1] = tonumber (x) end
	local tick = math.floor (f[1] * ppq + 0.5)
	if kind == "pc" then
		events[#events + 1] = { tick = tick, bytes = { 0xC0, f[2] } }
	elseif kind == "note" then
		events[#events + 1] = { tick = tick, bytes = { 0x99, f[2], f[3] } }
		events[#events + 1] = { tick = tick + ppq // 4, bytes = { 0x89, f[2], 0 } }
	else
		error ("unknown event " .. arg[i])
	end
end
smf.write (arg[1], ppq, tonumber (arg[2]), events)
