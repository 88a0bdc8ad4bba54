-- SPDX-License-Identifier: AGPL-3.0-or-later
-- Measures an exported WAV for scripts/check-ardour. Prints what it found and
-- exits 1 when the measurement fails.
--
--   grid WAV BPM FROM      the rhythm of factory preset 1 (bass drum on every
--                          beat) on the grid of a BPM session whose export
--                          starts at quarter note FROM: a hit on every beat
--                          within 2 samples, and no hit more than 1 ms off the
--                          sixteenth grid
--   same WAV REF BPM FIRST COUNT
--                          steps FIRST .. FIRST+COUNT-1 (sixteenths) sound as
--                          in REF: the level of the first 30 ms of each step
--                          within 3 dB (the noise of cymbal and hi-hats differs
--                          from run to run in detail, not in level)
--   differ WAV REF BPM FIRST COUNT
--                          some step of those is more than 6 dB from REF's
package.path = debug.getinfo (1, "S").source:match ("^@(.*/)") .. "?.lua;" .. package.path
local wav = require "wav"

local mode = arg[1]
local w = wav.read (arg[2])

local function finish (ok, text)
	print ((ok and "ok " or "bad ") .. text)
	os.exit (ok and 0 or 1)
end

if mode == "grid" then
	local bpm, from = tonumber (arg[3]), tonumber (arg[4])
	if wav.peak (w[1]) < 0.01 then finish (false, "the export is silent") end
	local quarter = w.rate * 60 / bpm
	local origin = from * quarter -- the file's first sample on the session's timeline
	local onsets = wav.onsets (w[1], w.rate)
	local function deviation (o, grid)
		local t = o + origin
		local k = math.floor (t / grid + 0.5)
		return t - k * grid
	end
	local offGrid, worstGrid = 0, 0
	for _, o in ipairs (onsets) do
		local d = math.abs (deviation (o, quarter / 4))
		worstGrid = math.max (worstGrid, d)
		if d > w.rate * 0.001 then offGrid = offGrid + 1 end
	end
	-- every beat that starts inside the file (less the last half second)
	local beats, hit, worstBeat = 0, 0, 0
	local firstBeat = math.ceil (from - 1e-9)
	for q = firstBeat, math.huge do
		local at = q * quarter - origin
		if at > w.frames - w.rate / 2 then break end
		beats = beats + 1
		local best = math.huge
		for _, o in ipairs (onsets) do best = math.min (best, math.abs (o - at)) end
		if best <= 2 then hit = hit + 1 end
		worstBeat = math.max (worstBeat, best == math.huge and 1e9 or best)
	end
	local text = string.format ("%d onsets; %d/%d beats with a hit within 2 samples (worst %.0f samples off); %d onsets more than 1 ms off the sixteenth grid (worst %.0f samples)",
		#onsets, hit, beats, worstBeat, offGrid, worstGrid)
	finish (beats >= 8 and hit == beats and offGrid == 0, text)
elseif mode == "same" or mode == "differ" then
	local ref = wav.read (arg[3])
	local bpm, first, count = tonumber (arg[4]), tonumber (arg[5]), tonumber (arg[6])
	local step = w.rate * 60 / bpm / 4
	local span = math.floor ((first + count) * step)
	if w.frames < span or wav.peak (w[1], math.floor (first * step), span) < 0.01 then
		finish (false, string.format ("the export is short or silent (%d frames, peak %.4f; %d frames wanted)",
			w.frames, wav.peak (w[1]), span))
	end
	local a = wav.stepLevels (w[1], first * step, step, count, 0.03)
	local b = wav.stepLevels (ref[1], first * step, step, count, 0.03)
	local worst, at = 0, -1
	for k = 0, count - 1 do
		local d = (a[k] < -60 and b[k] < -60) and 0 or math.abs (a[k] - b[k])
		if d > worst then worst, at = d, first + k end
	end
	local text = string.format ("steps %d-%d: largest level difference %.1f dB (step %d)", first, first + count - 1, worst, at)
	if mode == "same" then finish (worst <= 3.0, text) else finish (worst > 6.0, text) end
else
	error ("unknown mode " .. tostring (mode))
end
