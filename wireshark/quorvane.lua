-- Quorvane: Wireshark dissector for the serial traffic between a PC and an Ostrel 219 MHz
-- radio data modem module, as Quorvane records it (docs/capture.md).
--
-- Each packet of the capture is one unit on the serial line, its direction in the packet's
-- flags (inbound: module to PC; outbound: PC to module), on link type LINKTYPE_USER9 (DLT 156):
--   C0 ... C0         a SLIP frame: [RP flags] [DA] then radio packet bytes, after unstuffing
--   02 T L ... 03     a bare radio packet: LED (0x15), text (0x16), test (0x20)
--   $ / % ... CR      a setting command (PC to module) or reply (module to PC)
--   anything else     undecoded bytes, marked as such
--
-- Install: copy this file to ~/.local/lib/wireshark/plugins/ (one user) or
-- /usr/lib/x86_64-linux-gnu/wireshark/plugins/ (everyone; the Debian package puts it there),
-- or load it once: wireshark -X lua_script:quorvane.lua
--
-- Filter fields: quorvane.unit, quorvane.rp, quorvane.da, quorvane.type, quorvane.led,
-- quorvane.led.state, quorvane.text, quorvane.test.checksum_ok, quorvane.test.position,
-- quorvane.setting, quorvane.setting.value, quorvane.undecoded, ...

local proto = Proto("quorvane", "Quorvane serial line (Ostrel modem)")

local UNIT_NAMES = { [1] = "SLIP frame", [2] = "radio packet", [3] = "setting line", [4] = "undecoded" }
local TYPE_NAMES = { [0x15] = "LED", [0x16] = "text", [0x20] = "test" }
local DIRECTION_NAMES = { [1] = "module to PC", [2] = "PC to module" }

local f = {
    direction = ProtoField.uint8("quorvane.direction", "Direction", base.DEC, DIRECTION_NAMES),
    unit = ProtoField.uint8("quorvane.unit", "Unit", base.DEC, UNIT_NAMES),
    slip_payload = ProtoField.bytes("quorvane.slip.payload", "Unstuffed frame"),
    slip_length = ProtoField.uint16("quorvane.slip.length", "Frame length (unstuffed)"),
    rp = ProtoField.uint8("quorvane.rp", "RP flags", base.HEX),
    rp_du = ProtoField.bool("quorvane.rp.du", "D/U", 8, nil, 0x80),
    rp_repeaters = ProtoField.uint8("quorvane.rp.repeaters", "Repeaters R7..R1", base.HEX, nil, 0x7F),
    da = ProtoField.uint8("quorvane.da", "DA (destination, or sender ID from the module)"),
    packet = ProtoField.bytes("quorvane.packet", "Radio packet"),
    ptype = ProtoField.uint8("quorvane.type", "Type", base.HEX, TYPE_NAMES),
    length = ProtoField.uint8("quorvane.length", "Payload length"),
    led = ProtoField.uint8("quorvane.led", "LED number"),
    led_state = ProtoField.uint8("quorvane.led.state", "LED state", base.DEC, { [0] = "off" }),
    text = ProtoField.string("quorvane.text", "Text"),
    test_payload = ProtoField.bytes("quorvane.test.payload", "Random bytes"),
    test_checksum = ProtoField.uint8("quorvane.test.checksum", "Checksum", base.HEX),
    test_checksum_ok = ProtoField.bool("quorvane.test.checksum_ok", "Checksum correct"),
    test_position = ProtoField.uint32("quorvane.test.position", "Position in the test stream"),
    setting = ProtoField.string("quorvane.setting", "Setting"),
    setting_kind = ProtoField.string("quorvane.setting.kind", "Line"),
    setting_value = ProtoField.uint16("quorvane.setting.value", "Value"),
    setting_baud = ProtoField.uint32("quorvane.setting.baud", "UART speed (bit/s)"),
    setting_parity = ProtoField.string("quorvane.setting.parity", "UART parity"),
    undecoded = ProtoField.bytes("quorvane.undecoded", "Undecoded bytes"),
}
proto.fields = f

local e_undecoded = ProtoExpert.new("quorvane.undecoded.expert", "Undecoded bytes", expert.group.UNDECODED,
    expert.severity.NOTE)
local e_malformed = ProtoExpert.new("quorvane.malformed", "Malformed unit", expert.group.MALFORMED,
    expert.severity.WARN)
local e_checksum = ProtoExpert.new("quorvane.test.bad_checksum", "Test packet checksum wrong", expert.group.CHECKSUM,
    expert.severity.WARN)
proto.experts = { e_undecoded, e_malformed, e_checksum }

local END, ESC, ESC_END, ESC_ESC = 0xC0, 0xDB, 0xDC, 0xDD
local STX, ETX, CR = 0x02, 0x03, 0x0D

---------------------------------------------------------------------------------------------
-- The transmit test's generator: state = state * 214013 + 2531011 (mod 2^32), each draw
-- yielding bits 16..30; a payload byte is bits 16..23 of the state after its draw. A sender
-- starts at state 1 and draws 20 values per test packet (19 payload bytes, one interval).
-- Bits 16..23 depend only on the low 24 bits of the state, so everything below is mod 2^24,
-- which Lua's doubles hold exactly (products stay below 2^53).
local MOD24 = 16777216
local MOD22 = 4194304
local MULT, INC = 214013, 2531011
local INV5_MOD22 = 838861 -- 5 * 838861 = 2^22 + 1

local function next_state(s)
    return (s * MULT + INC) % MOD24
end

-- The low 24 bits of the state after the first payload draw, found from the 19 bytes: the
-- first byte gives bits 16..23, the 65536 choices of bits 0..15 are tried against the rest.
local function recover_state(bytes)
    local high = bytes[1] * 65536
    for low = 0, 65535 do
        local s = high + low
        local first = s
        local ok = true
        for j = 2, #bytes do
            s = next_state(s)
            if math.floor(s / 65536) ~= bytes[j] then
                ok = false
                break
            end
        end
        if ok then
            return first
        end
    end
    return nil
end

-- Draws from state 1 to state `target` (mod 2^24): the jump-ahead of an LCG taken bit by bit.
local function draws_to(target)
    local cur, mult, inc, bit, distance = 1, MULT, INC, 1, 0
    while cur ~= target and bit < MOD24 do
        if bit32.band(cur, bit) ~= bit32.band(target, bit) then
            cur = (cur * mult + inc) % MOD24
            distance = distance + bit
        end
        inc = (inc * (mult + 1)) % MOD24
        mult = (mult * mult) % MOD24
        bit = bit * 2
    end
    if cur ~= target then
        return nil
    end
    return distance
end

local position_cache = {}

-- The test packet's position k (0-based, modulo 2^22) in a freshly started sender's stream,
-- or nil when the 19 bytes are not a test payload at a packet boundary.
local function test_position(bytes)
    local key = table.concat(bytes, ",")
    local cached = position_cache[key]
    if cached ~= nil then
        return cached or nil
    end
    local result = false
    local s = recover_state(bytes)
    if s then
        local d = draws_to(s) -- = 20 k + 1 (mod 2^24)
        if d and (d - 1) % 4 == 0 then
            result = (((d - 1) / 4) % MOD22 * INV5_MOD22) % MOD22
        end
    end
    position_cache[key] = result
    return result or nil
end

---------------------------------------------------------------------------------------------
-- CP949 (the Korean ANSI code page) to UTF-8, for the texts of text packets: ASCII, all
-- 11172 Hangul syllables and the compatibility jamo; other double-byte characters (hanja,
-- symbols) show as U+FFFD.
--
-- The syllables are in Unicode order in two places: the 2350 of KS X 1001 in rows B0..C8
-- (94 trail bytes A1..FE each), and the other 8822 in the extension (leads 81..A0 with 178
-- trail bytes, 41..5A 61..7A 81..FE; leads A1..C6 with 84, 41..5A 61..7A 81..A0). The bitmap
-- below marks, bit i for syllable U+AC00 + i (least significant bit first), those of KS X 1001.
local KSX1001_HANGUL = table.concat({
    "9307ff3e11b0031301281011000093057b1e11b00397013b1211a00093956b3051b0021101323011b00211010a3079b8",
    "061301301000800013010b1011000093032b1000000093056b7451b02313013b301000000000007011b0031300291011",
    "80210100003015b00e030130300000021101231000000013816b10100003130113101130000100003055b82200000030",
    "11b0029707fb3a11b003130121000000001b0d3b3811b0031301331101000013052b1c1100010000001011b00013012a",
    "3019b002010010100000001101033010300213076b1411000013052b74f9b88f13013b1000000000000070d9b04a1301",
    "3b101100031100003059b12a1101001000000111010b1000000013012b100000010100201011a0021101213059b00201",
    "00003019b00713013b3811b00300000000000000130d3b3811b003010010000000001301201010000001000010010000",
    "00000030111802000000100000001101230000000093010b1011300011012b3011b0c713013b300180020000003011b0",
    "8313012b3011b00311000a3011b0021100200000000111012b1011a00213012b100000010100003011900213012b3011",
    "b0660000003011b002d3076b3a11b0070301200000000013056b3811b0031301b8100000001b052b1001000300000010",
    "11a00211010a7079b0a211010a1000000011010010119000110109000000009305bbf2f9b02213013b32012000000000",
    "3059b00693013b3011a0231100007011b002110010100000011301031001000093072b16100001010000301100021101",
    "293011b0000000003051b00e13053b3811b003030001000000009301391000000203003b000000001301230000000000",
    "0000100000000100203011900200000000000000000000100000021101030000000013012bb079b02313013b3011b002",
    "110121f0d9b04313013b3011b0031101207051b0221301201011900111010b3011b0029301ab160000011301213011b0",
    "020301293031b0020000003019b8421b0133381130030000200000000013053310110000000000000100009305233001",
    "0001010010101130000100003011300201001010000000110000000000021385031011100013012b3077b86313013b30",
    "91b0a2110102307bf05713012b70d1f0e311011b3071b90a13013b3001900213012b3011b00213072b30113003130123",
    "3011b0021301ab3011b4fe1101093071b847d3057b3011b0035301211011000013056b3011b002110133100000001305",
    "eb3810a0020100301011b0021300203071b0020100101000000013010b1011100013012b0000000093056b3695b00313",
    "013b100100020000003011b003010020100000010000003011b00a030110100000011101030000000213012310000003",
    "00000010000000010000100090020000003011308653017b3011b0035101210000000013013b3011b002110010100100",
    "0213012b101100020000001011b0020100013011b0020100101001000011012b1011100213012b0000000093032b3011",
    "b00213013b300000020000003019b00313012b1011b0030100003011b002130121100000020101001000000013012b10",
    "1100020100203011b002110101301130020000003011b00213033b3011b0030100200000000013053b3011b002110010",
    "1001000013012b14010000010000100180020100003011b002010010100000001301231011100293050b101130001301",
    "2b7051b02313013b300000000000003011b00313012b1011300301010a3011b002010020000000001100001011a00093",
    "052b10000002000000101190001101291011b0000000003011b00213212b3011b0030100200000000013052b3011b002",
    "13013b1011200013212b321180021300283011a00211010a301192021101213011000213012b30119002d3032b121130",
    "0213012b00",
})

local ks_syllables, ext_syllables = {}, {}
for i = 0, 11171 do
    local byte = tonumber(KSX1001_HANGUL:sub(2 * math.floor(i / 8) + 1, 2 * math.floor(i / 8) + 2), 16)
    if bit32.band(byte, bit32.lshift(1, i % 8)) ~= 0 then
        ks_syllables[#ks_syllables + 1] = i
    else
        ext_syllables[#ext_syllables + 1] = i
    end
end

local function utf8_char(cp)
    if cp < 0x80 then
        return string.char(cp)
    elseif cp < 0x800 then
        return string.char(0xC0 + math.floor(cp / 64), 0x80 + cp % 64)
    end
    return string.char(0xE0 + math.floor(cp / 4096), 0x80 + math.floor(cp / 64) % 64, 0x80 + cp % 64)
end

-- Position of a trail byte among the extension's trail bytes, or nil.
local function ext_trail(t, wide)
    if t >= 0x41 and t <= 0x5A then
        return t - 0x41
    elseif t >= 0x61 and t <= 0x7A then
        return t - 0x61 + 26
    elseif t >= 0x81 and t <= (wide and 0xFE or 0xA0) then
        return t - 0x81 + 52
    end
    return nil
end

local function cp949_char(lead, trail)
    local index
    if lead >= 0xB0 and lead <= 0xC8 and trail >= 0xA1 and trail <= 0xFE then
        index = ks_syllables[(lead - 0xB0) * 94 + (trail - 0xA1) + 1]
    elseif lead == 0xA4 and trail >= 0xA1 and trail <= 0xFE then
        return 0x3131 + trail - 0xA1
    elseif lead >= 0x81 and lead <= 0xA0 then
        local t = ext_trail(trail, true)
        index = t and ext_syllables[(lead - 0x81) * 178 + t + 1]
    elseif lead >= 0xA1 and lead <= 0xC6 then
        local t = ext_trail(trail, false)
        index = t and ext_syllables[32 * 178 + (lead - 0xA1) * 84 + t + 1]
    end
    return index and 0xAC00 + index or 0xFFFD
end

local function cp949_to_utf8(bytes)
    local out = {}
    local i = 1
    while i <= #bytes do
        local b = bytes:byte(i)
        if b < 0x80 then
            out[#out + 1] = string.char(b)
            i = i + 1
        elseif b >= 0x81 and b <= 0xFE and i < #bytes then
            out[#out + 1] = utf8_char(cp949_char(b, bytes:byte(i + 1)))
            i = i + 2
        else
            out[#out + 1] = utf8_char(0xFFFD)
            i = i + 1
        end
    end
    return table.concat(out)
end

local function mark_undecoded(tvb, tree, offset, length, why)
    local item = tree:add(f.undecoded, tvb(offset, length))
    item:add_proto_expert_info(e_undecoded, why)
    return item
end

-- One radio packet at `offset`; returns the bytes it took (0 when none starts there) and a
-- short summary for the Info column.
local function dissect_packet(tvb, pinfo, tree, offset)
    local remaining = tvb:len() - offset
    if remaining < 4 or tvb(offset, 1):uint() ~= STX then
        return 0, nil
    end
    local ptype = tvb(offset + 1, 1):uint()
    local length = tvb(offset + 2, 1):uint()
    if remaining < length + 4 or tvb(offset + 3 + length, 1):uint() ~= ETX then
        return 0, nil
    end
    local range = tvb(offset, length + 4)
    local sub = tree:add(f.packet, range)
    sub:set_text("Radio packet: " .. (TYPE_NAMES[ptype] or string.format("type 0x%02X", ptype)))
    sub:add(f.ptype, tvb(offset + 1, 1))
    sub:add(f.length, tvb(offset + 2, 1))
    local payload = offset + 3
    local summary
    if ptype == 0x15 and length >= 2 then
        sub:add(f.led, tvb(payload, 1))
        local state = tvb(payload + 1, 1):uint()
        sub:add(f.led_state, tvb(payload + 1, 1)):append_text(state ~= 0 and " (on)" or "")
        summary = string.format("LED %d %s", tvb(payload, 1):uint(), state ~= 0 and "on" or "off")
    elseif ptype == 0x16 then
        -- The text runs to the first CR, LF or zero byte, as the receiving dialog shows it.
        local n = 0
        while n < length do
            local b = tvb(payload + n, 1):uint()
            if b == 0x0D or b == 0x0A or b == 0 then
                break
            end
            n = n + 1
        end
        local text = ""
        if n > 0 then
            text = cp949_to_utf8(tvb(payload, n):raw())
            sub:add(f.text, tvb(payload, n), text)
        else
            sub:add(f.text, tvb(payload, 0), "")
        end
        summary = 'text "' .. text .. '"'
    elseif ptype == 0x20 and length == 20 then
        local sum = 0
        local bytes = {}
        for i = 1, 21 do
            sum = (sum + tvb(offset + i, 1):uint()) % 256
        end
        for i = 0, 18 do
            bytes[#bytes + 1] = tvb(payload + i, 1):uint()
        end
        local checksum = tvb(payload + 19, 1):uint()
        sub:add(f.test_payload, tvb(payload, 19))
        local ok = sum == checksum
        sub:add(f.test_checksum, tvb(payload + 19, 1))
        local verdict = sub:add(f.test_checksum_ok, tvb(payload + 19, 1), ok)
        if not ok then
            verdict:add_proto_expert_info(e_checksum)
            summary = "test packet, checksum wrong"
        else
            local k = test_position(bytes)
            if k then
                sub:add(f.test_position, tvb(payload, 19), k)
                summary = string.format("test packet #%d", k)
            else
                summary = "test packet (not in the test stream)"
            end
        end
    else
        summary = TYPE_NAMES[ptype] and (TYPE_NAMES[ptype] .. " packet (short)") or
            string.format("packet type 0x%02X", ptype)
    end
    return length + 4, summary
end

-- Radio packets from `offset` to the end; what does not form a packet is undecoded.
local function dissect_packets(tvb, pinfo, tree, offset)
    local summaries = {}
    while offset < tvb:len() do
        local taken, summary = dissect_packet(tvb, pinfo, tree, offset)
        if taken == 0 then
            mark_undecoded(tvb, tree, offset, tvb:len() - offset, "No complete radio packet here")
            summaries[#summaries + 1] = "undecoded"
            break
        end
        summaries[#summaries + 1] = summary
        offset = offset + taken
    end
    return table.concat(summaries, ", ")
end

local function dissect_slip(tvb, pinfo, tree)
    local unstuffed = ByteArray.new()
    local n = tvb:len()
    local i = 0
    while i < n and tvb(i, 1):uint() == END do
        i = i + 1
    end
    local closed = false
    while i < n do
        local b = tvb(i, 1):uint()
        if b == END then
            closed = (i == n - 1)
            break
        elseif b == ESC and i + 1 < n then
            local e = tvb(i + 1, 1):uint()
            if e == ESC_END then
                unstuffed:append(ByteArray.new("C0"))
            elseif e == ESC_ESC then
                unstuffed:append(ByteArray.new("DB"))
            else
                break
            end
            i = i + 2
        else
            if b == ESC then
                break
            end
            local one = ByteArray.new()
            one:set_size(1)
            one:set_index(0, b)
            unstuffed:append(one)
            i = i + 1
        end
    end
    if not closed or unstuffed:len() == 0 then
        tree:add_proto_expert_info(e_malformed, "SLIP frame without its closing END, with a bad escape or empty")
        mark_undecoded(tvb, tree, 0, n, "Not a whole SLIP frame")
        return "undecoded SLIP bytes"
    end
    local frame = unstuffed:tvb("Unstuffed SLIP frame")
    tree:add(f.slip_length, tvb(0, n), frame:len())
    if frame:len() < 2 then
        mark_undecoded(frame, tree, 0, frame:len(), "Frame shorter than its address bytes")
        return "SLIP frame, too short"
    end
    local rp = tree:add(f.rp, frame(0, 1))
    rp:add(f.rp_du, frame(0, 1))
    rp:add(f.rp_repeaters, frame(0, 1))
    tree:add(f.da, frame(1, 1))
    local head = string.format("SLIP RP 0x%02X DA %d", frame(0, 1):uint(), frame(1, 1):uint())
    if frame:len() < 6 then
        mark_undecoded(frame, tree, 2, frame:len() - 2, "Frame too short to carry a radio packet")
        return head
    end
    return head .. ": " .. dissect_packets(frame, pinfo, tree, 2)
end

local BAUDS = { ["1"] = 1200, ["2"] = 2400, ["3"] = 4800, ["4"] = 9600, ["5"] = 19200, ["6"] = 38400 }
local PARITIES = { N = "none", O = "odd", E = "even" }

local function dissect_line(tvb, pinfo, tree, outbound)
    local n = tvb:len()
    if tvb(n - 1, 1):uint() ~= CR then
        mark_undecoded(tvb, tree, 0, n, "Setting line without its CR")
        return "undecoded line"
    end
    local body = tvb(0, n - 1):string()
    local kind = outbound and "command" or "reply"
    tree:add(f.setting_kind, tvb(0, n), kind)
    if body == "$?" then
        tree:add(f.setting, tvb(0, n - 1), "read request")
        return "setting: read request"
    end
    local name = body:sub(2, 3)
    local digits = body:sub(4)
    local summary = "setting " .. kind .. " " .. body:sub(2)
    tree:add(f.setting, tvb(1, math.min(2, n - 2)), name)
    local valueRange = n - 1 > 3 and tvb(3, n - 4) or tvb(0, n)
    if (name == "ID" or name == "DA" or name == "RP") and digits:match("^%d%d%d$") then
        local v = tonumber(digits)
        local item = tree:add(f.setting_value, valueRange, v)
        if v > 255 then
            item:add_proto_expert_info(e_malformed, "Value above 255: the dialog ignores it")
        end
        summary = string.format("setting %s %s = %d", kind, name, v)
    elseif name == "CH" and digits:match("^%d%d$") then
        local v = tonumber(digits)
        tree:add(f.setting_value, valueRange, v)
        summary = string.format("setting %s CH = %d", kind, v)
    elseif name == "SP" and #digits == 2 and BAUDS[digits:sub(1, 1)] and PARITIES[digits:sub(2, 2)] then
        tree:add(f.setting_baud, tvb(3, 1), BAUDS[digits:sub(1, 1)])
        tree:add(f.setting_parity, tvb(4, 1), PARITIES[digits:sub(2, 2)])
        summary = string.format("setting %s SP = %d 8-%s-1", kind, BAUDS[digits:sub(1, 1)], digits:sub(2, 2))
    else
        tree:add_proto_expert_info(e_malformed, "Setting line of no known form")
    end
    return summary
end

function proto.dissector(tvb, pinfo, root)
    local n = tvb:len()
    if n == 0 then
        return 0
    end
    pinfo.cols.protocol = "Quorvane"
    local tree = root:add(proto, tvb())
    -- The packet's direction flags, which the frame layer turns into p2p_dir.
    local direction = 0
    if pinfo.p2p_dir == P2P_DIR_RECV then
        direction = 1
    elseif pinfo.p2p_dir == P2P_DIR_SENT then
        direction = 2
    end
    if direction ~= 0 then
        tree:add(f.direction, direction):set_generated()
    end
    local first = tvb(0, 1):uint()
    local unit, summary
    if first == END then
        unit = 1
        summary = dissect_slip(tvb, pinfo, tree)
    elseif first == STX then
        local taken, s = dissect_packet(tvb, pinfo, tree, 0)
        if taken == n then
            unit, summary = 2, "packet: " .. s
        else
            unit = 4
            if taken == 0 then
                mark_undecoded(tvb, tree, 0, n, "Not a whole radio packet")
            else
                mark_undecoded(tvb, tree, taken, n - taken, "Bytes after the radio packet")
            end
            summary = "undecoded"
        end
    elseif first == 0x24 or first == 0x25 then
        unit = 3
        summary = dissect_line(tvb, pinfo, tree, direction == 2)
    else
        unit = 4
        mark_undecoded(tvb, tree, 0, n, "Bytes that form no frame, packet or setting line")
        summary = string.format("undecoded, %d bytes", n)
    end
    tree:add(f.unit, unit):set_generated()
    local arrow = direction == 1 and "module→PC " or (direction == 2 and "PC→module " or "")
    pinfo.cols.info = arrow .. summary
    tree:append_text(", " .. UNIT_NAMES[unit])
    return n
end

DissectorTable.get("wtap_encap"):add(wtap_encaps.USER9, proto)
