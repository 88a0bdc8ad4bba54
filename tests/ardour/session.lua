-- SPDX-License-Identifier: AGPL-3.0-or-later
-- Makes an Ardour session with Tessaron on a MIDI track, exports it, and says
-- what Ardour made of the plug-in's outputs. Run by scripts/check-ardour
-- through ardour7-lua (Ardour's own engine, on its "None (Dummy)" backend).
--
-- Arguments, key=value:
--   dir, name      where the session goes (the folder must not exist)
--   type           LV2 or VST3
--   id             the plug-in's LV2 URI or VST3 class ID
--   preset         (LV2) the label of the preset to load, as a user picks it
--   state          (VST3) a file with the plug-in's saved bytes, put into the
--                  session as Ardour keeps a VST3's state, and loaded with it
--   bpm            the session's tempo (4/4)
--   midi           a MIDI file for a region on the track from the session's start
--   bars           the region's length in bars
--   from, to       the export range in quarter notes
--   out            the folder for the exported WAV
--   outputs        (LV2) also give the instrument all its outputs and report them
--   export_preset  the UUID of the export preset (32-bit float WAV)
--   export=0       make and save the session only

local a = {}
for _, kv in ipairs (arg) do
	local k, v = kv:match ("^([%w_]+)=(.*)$")
	assert (k, "bad argument " .. kv)
	a[k] = v
end

-- (os.exit would hang with Ardour's engine running; an error ends the script)
local function fail (msg)
	print ("ERROR " .. msg)
	error (msg, 0)
end

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")
AudioEngine:set_sample_rate (48000)
AudioEngine:set_buffer_size (512)
if AudioEngine:start (false) ~= 0 then fail ("the audio engine did not start") end

if not create_session (a.dir, a.name, 48000) then fail ("could not create the session") end
local rate = Session:nominal_sample_rate ()
local bpm = tonumber (a.bpm)

local tm = Temporal.TempoMap.fetch_writable ()
tm:set_tempo (Temporal.Tempo (bpm, bpm, 4), Temporal.timepos_t (0))
Temporal.TempoMap.update (tm)

local ptype = (a.type == "VST3") and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
local info = ARDOUR.LuaAPI.new_plugin_info (a.id, ptype)
if info:isnil () then fail ("Ardour does not know the plug-in " .. a.id .. " (" .. a.type .. ")") end
local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
	true, info, nil, nil, 1, "Tessaron", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
if tracks:size () ~= 1 then fail ("no MIDI track was made") end
local track = tracks:front ()
local insert = track:the_instrument ():to_plugininsert ()
if insert:isnil () then fail ("the track has no instrument") end
local plugin = insert:plugin (0)
print ("plugin " .. plugin:name () .. " (" .. a.type .. ")")

-- Ardour connects a new track to the master bus from a thread of its own; a
-- session saved before that is done plays into nothing.
for _ = 1, 50 do
	if track:output ():audio (0):connected () and track:output ():audio (1):connected () then break end
	sleep (0.1)
end
for c = 0, 1 do
	local port = track:output ():audio (c)
	if not port:connected () then port:connect ("Master/audio_in " .. (c + 1)) end
	if not port:connected () then fail ("the track's output " .. (c + 1) .. " is not connected to the master bus") end
end

if a.preset then
	local pr = plugin:preset_by_label (a.preset)
	if not pr then fail ("Ardour lists no preset \"" .. a.preset .. "\"") end
	if not plugin:load_preset (pr) then fail ("the preset \"" .. a.preset .. "\" did not load") end
	print ("preset " .. pr.label)
end

-- What the plug-in offers and what the track made of it.
local audio = ARDOUR.DataType ("audio")
local natural = insert:natural_output_streams ():n_audio ()
print ("natural-outputs " .. natural)
for i = 0, natural - 1 do
	local d = plugin:describe_io_port (audio, false, i)
	print (string.format ("port %d name=%s group=%s channel=%d", i, d.name, d.group_name, d.group_channel))
end
if a.outputs then
	-- As the mixer strip's pin configuration does when the user asks for
	-- every output: the track gets as many outputs as the plug-in...
	local outs = ARDOUR.ChanCount (audio, natural)
	-- (after Ardour has connected the new track: changing its outputs while
	-- that is under way can deadlock Ardour 7.3's auto-connection)
	sleep (1)
	if not track:customize_plugin_insert (insert, 1, outs, ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)) then
		fail ("Ardour refused the plug-in's " .. natural .. " outputs")
	end
	-- and wire each of the plug-in's outputs to the track's output of the
	-- same number, as the user does in that dialog
	local map = ARDOUR.ChanMapping ()
	for i = 0, natural - 1 do map:set (audio, i, i) end
	insert:set_output_map (0, map)
	local wired = 0
	local now = insert:output_map (0)
	for i = 0, natural - 1 do
		if now:get (audio, i) == i then wired = wired + 1 end
	end
	map, now = nil, nil
	print ("track-outputs " .. track:n_outputs ():n_audio ())
	print ("wired-outputs " .. wired)
	local outIo = track:output ()
	for i = 0, outIo:n_ports ():n_audio () - 1 do
		print ("track-port " .. i .. " " .. outIo:audio (i):name ())
	end
end
Session:save_state ("", false, false, false, false, false)
-- Ardour's objects die with the session only when Lua holds none of them.
tracks, track, insert, plugin, info = nil, nil, nil, nil, nil
collectgarbage ()
close_session ()

-- What Ardour keeps in the session file, changed as a saved song would have it.
local file = a.dir .. "/" .. a.name .. ".ardour"
local f = assert (io.open (file, "rb"))
local xml = f:read ("a")
f:close ()

local function base64 (bytes)
	local abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
	local out = {}
	for i = 1, #bytes, 3 do
		local b1, b2, b3 = bytes:byte (i, i + 2)
		local n = (b1 << 16) | ((b2 or 0) << 8) | (b3 or 0)
		for k = 0, 3 do
			if k <= 1 or (k == 2 and b2) or (k == 3 and b3) then
				local v = (n >> (18 - 6 * k)) & 63
				out[#out + 1] = abc:sub (v + 1, v + 1)
			else
				out[#out + 1] = "="
			end
		end
	end
	return table.concat (out)
end

if a.state then
	-- Ardour keeps a VST3's state as a .vstpreset: header, the component's
	-- bytes ("Comp"), the chunk list.
	local s = assert (io.open (a.state, "rb"))
	local bytes = s:read ("a")
	s:close ()
	local preset = "VST3" .. string.pack ("<i4", 1) .. a.id .. string.pack ("<i8", 48 + #bytes) .. bytes
		.. "List" .. string.pack ("<i4", 1) .. "Comp" .. string.pack ("<i8i8", 48, #bytes)
	local n
	xml, n = xml:gsub ("<chunk>[^<]*</chunk>", function () return "<chunk>" .. base64 (preset) .. "</chunk>" end, 1)
	if n ~= 1 then fail ("the session holds no VST3 state to replace") end
	print ("state " .. #bytes .. " bytes into the session")
end

if a.midi then
	-- A region on the track from the session's start, its source the MIDI file.
	local dest = a.dir .. "/interchange/" .. a.name .. "/midifiles/check.mid"
	assert (os.execute ("cp '" .. a.midi .. "' '" .. dest .. "'"))
	local ticks = math.floor (tonumber (a.bars) * 4 * 1920)
	local region = function (id, whole)
		return string.format ('<Region name="check" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" whole-file="%d" import="0" external="0" sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" position-locked="0" valid-transients="0" start="b0" length="b%d@b0" position="b0" sync-position="b0" ancestral-start="b0" ancestral-length="b0@b0" stretch="1" shift="1" layering-index="0" tags="" contents="0" id="%d" type="midi" first-edit="nothing" source-0="990001" master-source-0="990001"/>', whole, ticks, id)
	end
	local n1, n2, n3
	xml, n1 = xml:gsub ("<Sources/>", '<Sources>\n    <Source name="check.mid" type="midi" flags="" id="990001" origin=""/>\n  </Sources>', 1)
	if n1 == 0 then xml, n1 = xml:gsub ("<Sources>", '<Sources>\n    <Source name="check.mid" type="midi" flags="" id="990001" origin=""/>', 1) end
	xml, n2 = xml:gsub ("<Regions/>", "<Regions>\n    " .. region (990002, 1) .. "\n  </Regions>", 1)
	if n2 == 0 then xml, n2 = xml:gsub ("<Regions>", "<Regions>\n    " .. region (990002, 1), 1) end
	xml, n3 = xml:gsub ('(<Playlist [^>]-type="midi"[^>]-)/>', "%1>\n      " .. region (990003, 0) .. "\n    </Playlist>", 1)
	if n1 ~= 1 or n2 ~= 1 or n3 ~= 1 then fail ("the session file is not laid out as expected (sources, regions, playlist)") end
end

if a.state or a.midi then
	local w = assert (io.open (file, "wb"))
	w:write (xml)
	w:close ()
end

-- Open it again, as a user opens a saved song, and export.
if a.export == "0" then return end
if not load_session (a.dir, a.name) then fail ("Ardour could not open the session again") end
if a.midi then
	local t = Session:route_by_name ("Tessaron"):to_track ()
	local n = 0
	for r in t:playlist ():region_list ():iter () do
		n = n + 1
		print (string.format ("region %s length %d samples", r:name (), r:length ():samples ()))
	end
	if n ~= 1 then fail ("the track's playlist holds " .. n .. " regions, not 1") end
	t = nil
	collectgarbage ()
end
local quarter = rate * 60 / bpm
local e = Session:simple_export ()
e:set_folder (a.out)
e:set_name ("check")
e:set_range (math.floor (tonumber (a.from) * quarter + 0.5), math.floor (tonumber (a.to) * quarter + 0.5))
if not e:set_preset (a.export_preset) then fail ("Ardour does not know the export preset") end
if not e:check_outputs () then fail ("the export has no outputs") end
if not e:run_export () then fail ("the export failed") end
print ("exported")
e = nil
collectgarbage ()
close_session ()
