-- SPDX-License-Identifier: AGPL-3.0-or-later
-- Writes an LV2 preset bundle for Tessaron from saved plug-in states, so that
-- Ardour can load a state (DAW sync on, MIDI control on) through its preset
-- machinery, as a user's preset menu would.
--
-- Usage: ardour7-lua make-preset.lua BUNDLE-DIR NAME=STATE-FILE...
-- Each STATE-FILE holds the processor's saved bytes (tessaron-render
-- --save-state); the preset's label is "check NAME".

local uri = "https://quillfield.audio/plugins/tessaron"

-- The plug-in framework's text form of a block of bytes: "<size>." and then
-- six bits at a time, lowest bits first, from its own alphabet.
local function frameworkBase64 (bytes)
	local alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
	local out = { tostring (#bytes), "." }
	local acc, nbits = 0, 0
	for i = 1, #bytes do
		acc = acc | (bytes:byte (i) << nbits)
		nbits = nbits + 8
		while nbits >= 6 do
			local v = acc & 63
			out[#out + 1] = alphabet:sub (v + 1, v + 1)
			acc = acc >> 6
			nbits = nbits - 6
		end
	end
	if nbits > 0 then
		local v = acc & 63
		out[#out + 1] = alphabet:sub (v + 1, v + 1)
	end
	return table.concat (out)
end

local bundle = arg[1]
assert (bundle and #arg >= 2, "usage: make-preset.lua BUNDLE-DIR NAME=STATE-FILE...")
os.execute ("mkdir -p '" .. bundle .. "'")

local prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
	.. "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
	.. "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
	.. "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"

local manifest = { prefixes }
for i = 2, #arg do
	local name, file = arg[i]:match ("^([%w_-]+)=(.+)$")
	assert (name, "bad argument " .. arg[i])
	local f = assert (io.open (file, "rb"))
	local bytes = f:read ("a")
	f:close ()
	local ttl = name .. ".ttl"
	manifest[#manifest + 1] = string.format ("<%s>\n\ta pset:Preset ;\n\tlv2:appliesTo <%s> ;\n\trdfs:seeAlso <%s> .\n\n", ttl, uri, ttl)
	local p = assert (io.open (bundle .. "/" .. ttl, "w"))
	p:write (prefixes)
	p:write (string.format ("<%s>\n\ta pset:Preset ;\n\tlv2:appliesTo <%s> ;\n\trdfs:label \"check %s\" ;\n", ttl, uri, name))
	p:write (string.format ("\tstate:state [\n\t\t<%s:StateString> \"%s\"\n\t] .\n", uri, frameworkBase64 (bytes)))
	p:close ()
end
local m = assert (io.open (bundle .. "/manifest.ttl", "w"))
m:write (table.concat (manifest))
m:close ()
