-- SPDX-License-Identifier: AGPL-3.0-or-later
-- Reading WAV files (16/24/32-bit PCM, 32-bit float; RIFF with any extra
-- chunks, as Ardour's Broadcast WAV export writes them) and finding the
-- onsets of the drum hits in them.

local M = {}

-- Returns { rate = Hz, channels = n, frames = n, [c] = { samples... } }.
function M.read (path)
	local f = assert (io.open (path, "rb"))
	local data = f:read ("a")
	f:close ()
	assert (data:sub (1, 4) == "RIFF" and data:sub (9, 12) == "WAVE", path .. ": not a WAV file")
	local pos = 13
	local fmt, body
	while pos + 8 <= #data do
		local id, size = data:sub (pos, pos + 3), string.unpack ("<I4", data, pos + 4)
		if id == "fmt " then
			local tag, ch, rate, _, _, bits = string.unpack ("<I2I2I4I4I2I2", data, pos + 8)
			if tag == 0xFFFE then tag = string.unpack ("<I2", data, pos + 8 + 24) end
			fmt = { tag = tag, channels = ch, rate = rate, bits = bits }
		elseif id == "data" then
			body = { first = pos + 8, size = math.min (size, #data - pos - 7) }
		end
		pos = pos + 8 + size + (size % 2)
	end
	assert (fmt and body, path .. ": no fmt or data chunk")
	local width = fmt.bits // 8
	local frames = body.size // (width * fmt.channels)
	local out = { rate = fmt.rate, channels = fmt.channels, frames = frames }
	for c = 1, fmt.channels do out[c] = {} end
	local code
	if fmt.tag == 3 and fmt.bits == 32 then code = "<f"
	elseif fmt.tag == 1 and fmt.bits == 16 then code = "<i2"
	elseif fmt.tag == 1 and fmt.bits == 24 then code = "<i3"
	elseif fmt.tag == 1 and fmt.bits == 32 then code = "<i4"
	else error (path .. ": unsupported sample format " .. fmt.tag .. "/" .. fmt.bits) end
	local scale = (fmt.tag == 3) and 1.0 or 1.0 / (1 << (fmt.bits - 1))
	local p = body.first
	for i = 1, frames do
		for c = 1, fmt.channels do
			out[c][i] = string.unpack (code, data, p) * scale
			p = p + width
		end
	end
	return out
end

-- Sample indices (0-based) where a hit starts: the level over a short window
-- jumps well above the level of the window just before it. Hits closer than
-- `gap` seconds to the previous onset are taken as part of it.
function M.onsets (samples, rate, opts)
	opts = opts or {}
	local short = math.max (8, math.floor (rate * 0.0005))
	local long = math.floor (rate * 0.005)
	local ratio = opts.ratio or 6.0
	local floor = opts.floor or 1e-4
	local gap = math.floor (rate * (opts.gap or 0.02))
	-- prefix sums of squares
	local sq = { [0] = 0.0 }
	for i = 1, #samples do sq[i] = sq[i - 1] + samples[i] * samples[i] end
	local found = {}
	local last = -gap - 1
	-- (silence before the first sample)
	for i = 1, #samples - short do
		local now = (sq[i + short - 1] - sq[i - 1]) / short
		local before = (sq[i - 1] - sq[math.max (0, i - 1 - long)]) / long
		if now > floor * floor and now > ratio * ratio * (before + 1e-12) and i - 1 - last > gap then
			-- the window only says a hit starts somewhere in it: the hit's first
			-- sample is the first that stands out from what sounded before
			local level = math.max (floor * 0.1, 2.0 * math.sqrt (before))
			local at = i
			while at < i + short - 1 and math.abs (samples[at]) <= level do at = at + 1 end
			found[#found + 1] = at - 1
			last = at - 1
		end
	end
	return found
end

-- The largest absolute difference between two signals over their common length.
function M.maxDifference (a, b)
	local worst, at = 0.0, -1
	for i = 1, math.min (#a, #b) do
		local d = math.abs (a[i] - b[i])
		if d > worst then worst, at = d, i - 1 end
	end
	return worst, at
end

function M.peak (a, from, to)
	local p = 0.0
	for i = (from or 0) + 1, math.min (to or #a, #a) do
		local v = math.abs (a[i])
		if v > p then p = v end
	end
	return p
end



-- The level (RMS, dBFS) of the first `seconds` after each step of a grid of
-- `step` samples, for `count` steps from sample `first`: what the rhythm
-- plays where, whatever the noise of the cymbal and hi-hats sounded like.
function M.stepLevels (samples, first, step, count, seconds)
	local n = math.floor (seconds * 48000 + 0.5)
	local levels = {}
	for k = 0, count - 1 do
		local from = math.floor (first + k * step + 0.5)
		local sum = 0.0
		for i = from + 1, math.min (from + n, #samples) do sum = sum + samples[i] * samples[i] end
		levels[k] = 10.0 * math.log (sum / n + 1e-20, 10)
	end
	return levels
end
return M
