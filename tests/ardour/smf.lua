-- SPDX-License-Identifier: AGPL-3.0-or-later
-- A Standard MIDI File of one track (format 0), for the regions of the
-- Ardour checks. Events: { tick = n, bytes = { status, data... } }.

local M = {}

local function varlen (n)
	local bytes = { n & 0x7F }
	n = n >> 7
	while n > 0 do
		table.insert (bytes, 1, (n & 0x7F) | 0x80)
		n = n >> 7
	end
	return string.char (table.unpack (bytes))
end

function M.write (path, ppq, bpm, events)
	table.sort (events, function (a, b) return a.tick < b.tick end)
	local usPerQuarter = math.floor (60000000 / bpm + 0.5)
	local track = { "\0\255\81\3" .. string.pack (">I3", usPerQuarter) }
	local now = 0
	for _, e in ipairs (events) do
		track[#track + 1] = varlen (e.tick - now) .. string.char (table.unpack (e.bytes))
		now = e.tick
	end
	track[#track + 1] = "\0\255\47\0"
	local body = table.concat (track)
	local f = assert (io.open (path, "wb"))
	f:write ("MThd", string.pack (">I4I2I2I2", 6, 0, 1, ppq), "MTrk", string.pack (">I4", #body), body)
	f:close ()
end

return M
