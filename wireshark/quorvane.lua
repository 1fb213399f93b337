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

local UNIT_NAMES = { [1] = "SLIP frame", [2] = "radio packet", [3] = "setting line", [4] = "undecoded" }
local TYPE_NAMES = { [0x15] = "LED", [0x16] = "text", [0x20] = "test" }
local DIRECTION_NAMES = { [1] = "module to PC", [2] = "PC to module" }

-- The fields and expert infos as data (key, constructor, its arguments), so that a copy of
-- this script can tell whether those another copy registered are the same as its own.
local FIELD_SPECS, EXPERT_SPECS = {}, {}
local function field(key, constructor, ...)
    FIELD_SPECS[#FIELD_SPECS + 1] = { key, constructor, table.pack(...) }
end
local function expert_info(key, ...)
    EXPERT_SPECS[#EXPERT_SPECS + 1] = { key, "new", table.pack(...) }
end
field("direction", "uint8", "quorvane.direction", "Direction", base.DEC, DIRECTION_NAMES)
field("unit", "uint8", "quorvane.unit", "Unit", base.DEC, UNIT_NAMES)
field("slip_payload", "bytes", "quorvane.slip.payload", "Unstuffed frame")
field("slip_length", "uint16", "quorvane.slip.length", "Frame length (unstuffed)")
field("rp", "uint8", "quorvane.rp", "RP flags", base.HEX)
field("rp_du", "bool", "quorvane.rp.du", "D/U", 8, nil, 0x80)
field("rp_repeaters", "uint8", "quorvane.rp.repeaters", "Repeaters R7..R1", base.HEX, nil, 0x7F)
field("da", "uint8", "quorvane.da", "DA (destination, or sender ID from the module)")
field("packet", "bytes", "quorvane.packet", "Radio packet")
field("ptype", "uint8", "quorvane.type", "Type", base.HEX, TYPE_NAMES)
field("length", "uint8", "quorvane.length", "Payload length")
field("led", "uint8", "quorvane.led", "LED number")
field("led_state", "uint8", "quorvane.led.state", "LED state", base.DEC, { [0] = "off" })
field("text", "string", "quorvane.text", "Text")
field("test_payload", "bytes", "quorvane.test.payload", "Random bytes")
field("test_checksum", "uint8", "quorvane.test.checksum", "Checksum", base.HEX)
field("test_checksum_ok", "bool", "quorvane.test.checksum_ok", "Checksum correct")
field("test_position", "uint32", "quorvane.test.position", "Position in the test stream")
field("setting", "string", "quorvane.setting", "Setting")
field("setting_kind", "string", "quorvane.setting.kind", "Line")
field("setting_value", "uint16", "quorvane.setting.value", "Value")
field("setting_baud", "uint32", "quorvane.setting.baud", "UART speed (bit/s)")
field("setting_parity", "string", "quorvane.setting.parity", "UART parity")
field("undecoded", "bytes", "quorvane.undecoded", "Undecoded bytes")
expert_info("undecoded", "quorvane.undecoded.expert", "Undecoded bytes", expert.group.UNDECODED,
    expert.severity.NOTE)
expert_info("malformed", "quorvane.malformed", "Malformed unit", expert.group.MALFORMED, expert.severity.WARN)
expert_info("checksum", "quorvane.test.bad_checksum", "Test packet checksum wrong", expert.group.CHECKSUM,
    expert.severity.WARN)

local function describe(value)
    if type(value) ~= "table" then
        return type(value) .. ":" .. tostring(value)
    end
    local keys = {}
    for k in pairs(value) do
        keys[#keys + 1] = k
    end
    table.sort(keys, function(a, b) return describe(a) < describe(b) end)
    local parts = {}
    for _, k in ipairs(keys) do
        parts[#parts + 1] = describe(k) .. "=" .. describe(value[k])
    end
    return "{" .. table.concat(parts, ",") .. "}"
end

local function make(specs, class)
    local made = {}
    for _, spec in ipairs(specs) do
        made[spec[1]] = class[spec[2]](table.unpack(spec[3], 1, spec[3].n))
    end
    return made
end

-- Two copies of this script can load into one Wireshark: the installed plugin and a copy
-- named with -X lua_script:, or a personal copy beside the package's. Wireshark refuses a
-- second protocol of the same name, so the first copy registers the protocol, its fields
-- and expert infos and leaves them in the global QUORVANE_REGISTRATION. A later copy with the
-- same fields takes them over and sets its own dissector, so the copy loaded last (the one
-- named on the command line) decodes. A later copy whose fields differ, or one loaded beside
-- a copy that leaves no registration (older than this), keeps out and says so.
local SIGNATURE = describe({ FIELD_SPECS, EXPERT_SPECS })
local proto, f, experts
local registration = rawget(_G, "QUORVANE_REGISTRATION")
if registration == nil then
    local made, result = pcall(Proto, "quorvane", "Quorvane serial line (Ostrel modem)")
    if made then
        proto = result
        f = make(FIELD_SPECS, ProtoField)
        experts = make(EXPERT_SPECS, ProtoExpert)
        proto.fields = f
        proto.experts = experts
        rawset(_G, "QUORVANE_REGISTRATION", { proto = proto, fields = f, experts = experts, signature = SIGNATURE })
    end
elseif registration.signature == SIGNATURE then
    proto, f, experts = registration.proto, registration.fields, registration.experts
end
if proto == nil then
    local path = debug.getinfo(1, "S").source:gsub("^@", "")
    io.stderr:write("quorvane.lua: another copy of the Quorvane dissector (an older one, or one with other fields)"
        .. " is loaded already, and decodes; " .. path .. " is not used\n")
    return
end
local e_undecoded, e_malformed, e_checksum = experts.undecoded, experts.malformed, experts.checksum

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

-- True when the draws after `s` (the state that gave bytes[2]) give bytes[3..19].
local function yields_the_rest(s, bytes)
    for j = 3, #bytes do
        s = next_state(s)
        if math.floor(s / 65536) ~= bytes[j] then
            return false
        end
    end
    return true
end

-- Draws from state 1 to state `target` (mod 2^24): the jump-ahead of an LCG taken bit by bit.
-- Bit i of the state repeats every 2^(i+1) draws (full period modulo every power of two), so
-- bit i of the distance is decided once bits 0..i-1 agree; 24 steps reach any target.
local function draws_to(target)
    local cur, mult, inc, bit, distance = 1, MULT, INC, 1, 0
    while cur ~= target do
        if bit32.band(cur, bit) ~= bit32.band(target, bit) then
            cur = (cur * mult + inc) % MOD24
            distance = distance + bit
        end
        inc = (inc * (mult + 1)) % MOD24
        mult = (mult * mult) % MOD24
        bit = bit * 2
    end
    return distance
end

-- The position k (0-based, modulo 2^22) of the 19 bytes, or nil. The state after the first
-- payload draw has bits 16..23 from the first byte and bits 0..15 (`low`) free. The next
-- state's low 24 bits are base + MULT * low (mod 2^24), and its bits 16..23 must be the second
-- byte: as a plain sum, base + MULT * low lies in a band [edge, edge + 2^16) where edge is the
-- second byte times 2^16 plus a multiple of 2^24. MULT is more than 2^16, so a band holds at
-- most one low, the smallest that reaches it: about 836 bands to walk, not 65536 lows to try,
-- the same walk as the C++ engine's (link/TestPosition.cpp), so both give the same positions.
-- Sums stay below 2^34, exact in Lua's doubles.
local function find_position(bytes)
    local first = bytes[1] * 65536
    local base = (first * MULT + INC) % MOD24
    local highest = base + MULT * 65535
    local edge = bytes[2] * 65536
    while edge <= highest do
        local low = edge <= base and 0 or math.floor((edge - base + MULT - 1) / MULT)
        local s = first + low
        if base + MULT * low < edge + 65536 and yields_the_rest(next_state(s), bytes) then
            -- s is the state after draw 20k + 1 of the position k sought.
            local ticks = (draws_to(s) - 1) % MOD24
            if ticks % 4 == 0 then
                return ((ticks / 4) * INV5_MOD22) % MOD22
            end
            -- else the bytes occur in the stream, but not at the start of a packet
        end
        edge = edge + MOD24
    end
    return nil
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
    local result = find_position(bytes) or false
    position_cache[key] = result
    return result or nil
end

---------------------------------------------------------------------------------------------
-- CP949 (the Korean ANSI code page) to UTF-8, for the texts of text packets, as the dialog
-- shows them (it decodes with glibc's CP949 converter): ASCII, every Hangul syllable, and the
-- symbols, jamo and hanja of KS X 1001. A lead byte (81..FE) and a trail byte (41..5A, 61..7A,
-- 81..FE) are one unit, one U+FFFD when the pair is unassigned; a lead byte before any other
-- byte, and the bytes 80 and FF, are one U+FFFD and the next byte is a unit of its own, so
-- `81 30 41` shows as U+FFFD, "0", "A" and `A2 E8 42` as U+FFFD, "B".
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

-- The other rows of KS X 1001 (A1..AF, C9..FE), one line of 94 cells (trail bytes A1..FE)
-- each, U+FFFD where glibc has no character; made by wireshark/cp949_table.py.
local CP949_ROWS = [[
　、。·‥…¨〃­―∥＼∼‘’“”〔〕〈〉《》「」『』【】±×÷≠≤≥∞∴°′″℃Å￠￡￥♂♀∠⊥⌒∂∇≡≒§※☆★○●◎◇◆□■△▲▽▼→←↑↓↔〓≪≫√∽∝∵∫∬∈∋⊆⊇⊂⊃∪∩∧∨￢
⇒⇔∀∃´～ˇ˘˝˚˙¸˛¡¿ː∮∑∏¤℉‰◁◀▷▶♤♠♡♥♧♣⊙◈▣◐◑▒▤▥▨▧▦▩♨☏☎☜☞¶†‡↕↗↙↖↘♭♩♪♬㉿㈜№㏇™㏂㏘℡€®�����������������������
！＂＃＄％＆＇（）＊＋，－．／０１２３４５６７８９：；＜＝＞？＠ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ［￦］＾＿｀ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ｛｜｝￣
ㄱㄲㄳㄴㄵㄶㄷㄸㄹㄺㄻㄼㄽㄾㄿㅀㅁㅂㅃㅄㅅㅆㅇㅈㅉㅊㅋㅌㅍㅎㅏㅐㅑㅒㅓㅔㅕㅖㅗㅘㅙㅚㅛㅜㅝㅞㅟㅠㅡㅢㅣㅤㅥㅦㅧㅨㅩㅪㅫㅬㅭㅮㅯㅰㅱㅲㅳㅴㅵㅶㅷㅸㅹㅺㅻㅼㅽㅾㅿㆀㆁㆂㆃㆄㆅㆆㆇㆈㆉㆊㆋㆌㆍㆎ
ⅰⅱⅲⅳⅴⅵⅶⅷⅸⅹ�����ⅠⅡⅢⅣⅤⅥⅦⅧⅨⅩ�������ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ��������αβγδεζηθικλμνξοπρστυφχψω������
─│┌┐┘└├┬┤┴┼━┃┏┓┛┗┣┳┫┻╋┠┯┨┷┿┝┰┥┸╂┒┑┚┙┖┕┎┍┞┟┡┢┦┧┩┪┭┮┱┲┵┶┹┺┽┾╀╁╃╄╅╆╇╈╉╊��������������������������
㎕㎖㎗ℓ㎘㏄㎣㎤㎥㎦㎙㎚㎛㎜㎝㎞㎟㎠㎡㎢㏊㎍㎎㎏㏏㎈㎉㏈㎧㎨㎰㎱㎲㎳㎴㎵㎶㎷㎸㎹㎀㎁㎂㎃㎄㎺㎻㎼㎽㎾㎿㎐㎑㎒㎓㎔Ω㏀㏁㎊㎋㎌㏖㏅㎭㎮㎯㏛㎩㎪㎫㎬㏝㏐㏓㏃㏉㏜㏆���������������
ÆÐªĦ�Ĳ�ĿŁØŒºÞŦŊ�㉠㉡㉢㉣㉤㉥㉦㉧㉨㉩㉪㉫㉬㉭㉮㉯㉰㉱㉲㉳㉴㉵㉶㉷㉸㉹㉺㉻ⓐⓑⓒⓓⓔⓕⓖⓗⓘⓙⓚⓛⓜⓝⓞⓟⓠⓡⓢⓣⓤⓥⓦⓧⓨⓩ①②③④⑤⑥⑦⑧⑨⑩⑪⑫⑬⑭⑮½⅓⅔¼¾⅛⅜⅝⅞
æđðħıĳĸŀłøœßþŧŋŉ㈀㈁㈂㈃㈄㈅㈆㈇㈈㈉㈊㈋㈌㈍㈎㈏㈐㈑㈒㈓㈔㈕㈖㈗㈘㈙㈚㈛⒜⒝⒞⒟⒠⒡⒢⒣⒤⒥⒦⒧⒨⒩⒪⒫⒬⒭⒮⒯⒰⒱⒲⒳⒴⒵⑴⑵⑶⑷⑸⑹⑺⑻⑼⑽⑾⑿⒀⒁⒂¹²³⁴ⁿ₁₂₃₄
ぁあぃいぅうぇえぉおかがきぎくぐけげこごさざしじすずせぜそぞただちぢっつづてでとどなにぬねのはばぱひびぴふぶぷへべぺほぼぽまみむめもゃやゅゆょよらりるれろゎわゐゑをん�����������
ァアィイゥウェエォオカガキギクグケゲコゴサザシジスズセゼソゾタダチヂッツヅテデトドナニヌネノハバパヒビピフブプヘベペホボポマミムメモャヤュユョヨラリルレロヮワヰヱヲンヴヵヶ��������
АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ���������������абвгдеёжзийклмнопрстуфхцчшщъыьэюя�������������
����������������������������������������������������������������������������������������������
����������������������������������������������������������������������������������������������
����������������������������������������������������������������������������������������������
����������������������������������������������������������������������������������������������
伽佳假價加可呵哥嘉嫁家暇架枷柯歌珂痂稼苛茄街袈訶賈跏軻迦駕刻却各恪慤殼珏脚覺角閣侃刊墾奸姦干幹懇揀杆柬桿澗癎看磵稈竿簡肝艮艱諫間乫喝曷渴碣竭葛褐蝎鞨勘坎堪嵌感憾戡敢柑橄減甘疳監瞰紺邯鑑鑒龕
匣岬甲胛鉀閘剛堈姜岡崗康强彊慷江畺疆糠絳綱羌腔舡薑襁講鋼降鱇介价個凱塏愷愾慨改槪漑疥皆盖箇芥蓋豈鎧開喀客坑更粳羹醵倨去居巨拒据據擧渠炬祛距踞車遽鉅鋸乾件健巾建愆楗腱虔蹇鍵騫乞傑杰桀儉劍劒檢
瞼鈐黔劫怯迲偈憩揭擊格檄激膈覡隔堅牽犬甄絹繭肩見譴遣鵑抉決潔結缺訣兼慊箝謙鉗鎌京俓倞傾儆勁勍卿坰境庚徑慶憬擎敬景暻更梗涇炅烱璟璥瓊痙硬磬竟競絅經耕耿脛莖警輕逕鏡頃頸驚鯨係啓堺契季屆悸戒桂械
棨溪界癸磎稽系繫繼計誡谿階鷄古叩告呱固姑孤尻庫拷攷故敲暠枯槁沽痼皐睾稿羔考股膏苦苽菰藁蠱袴誥賈辜錮雇顧高鼓哭斛曲梏穀谷鵠困坤崑昆梱棍滾琨袞鯤汨滑骨供公共功孔工恐恭拱控攻珙空蚣貢鞏串寡戈果瓜
科菓誇課跨過鍋顆廓槨藿郭串冠官寬慣棺款灌琯瓘管罐菅觀貫關館刮恝括适侊光匡壙廣曠洸炚狂珖筐胱鑛卦掛罫乖傀塊壞怪愧拐槐魁宏紘肱轟交僑咬喬嬌嶠巧攪敎校橋狡皎矯絞翹膠蕎蛟較轎郊餃驕鮫丘久九仇俱具勾
區口句咎嘔坵垢寇嶇廐懼拘救枸柩構歐毆毬求溝灸狗玖球瞿矩究絿耉臼舅舊苟衢謳購軀逑邱鉤銶駒驅鳩鷗龜國局菊鞠鞫麴君窘群裙軍郡堀屈掘窟宮弓穹窮芎躬倦券勸卷圈拳捲權淃眷厥獗蕨蹶闕机櫃潰詭軌饋句晷歸貴
鬼龜叫圭奎揆槻珪硅窺竅糾葵規赳逵閨勻均畇筠菌鈞龜橘克剋劇戟棘極隙僅劤勤懃斤根槿瑾筋芹菫覲謹近饉契今妗擒昑檎琴禁禽芩衾衿襟金錦伋及急扱汲級給亘兢矜肯企伎其冀嗜器圻基埼夔奇妓寄岐崎己幾忌技旗旣
朞期杞棋棄機欺氣汽沂淇玘琦琪璂璣畸畿碁磯祁祇祈祺箕紀綺羈耆耭肌記譏豈起錡錤飢饑騎騏驥麒緊佶吉拮桔金喫儺喇奈娜懦懶拏拿癩羅蘿螺裸邏那樂洛烙珞落諾酪駱亂卵暖欄煖爛蘭難鸞捏捺南嵐枏楠湳濫男藍襤拉
納臘蠟衲囊娘廊朗浪狼郎乃來內奈柰耐冷女年撚秊念恬拈捻寧寗努勞奴弩怒擄櫓爐瑙盧老蘆虜路露駑魯鷺碌祿綠菉錄鹿論壟弄濃籠聾膿農惱牢磊腦賂雷尿壘屢樓淚漏累縷陋嫩訥杻紐勒肋凜凌稜綾能菱陵尼泥匿溺多茶
丹亶但單團壇彖斷旦檀段湍短端簞緞蛋袒鄲鍛撻澾獺疸達啖坍憺擔曇淡湛潭澹痰聃膽蕁覃談譚錟沓畓答踏遝唐堂塘幢戇撞棠當糖螳黨代垈坮大對岱帶待戴擡玳臺袋貸隊黛宅德悳倒刀到圖堵塗導屠島嶋度徒悼挑掉搗桃
棹櫂淘渡滔濤燾盜睹禱稻萄覩賭跳蹈逃途道都鍍陶韜毒瀆牘犢獨督禿篤纛讀墩惇敦旽暾沌焞燉豚頓乭突仝冬凍動同憧東桐棟洞潼疼瞳童胴董銅兜斗杜枓痘竇荳讀豆逗頭屯臀芚遁遯鈍得嶝橙燈登等藤謄鄧騰喇懶拏癩羅
蘿螺裸邏樂洛烙珞絡落諾酪駱丹亂卵欄欒瀾爛蘭鸞剌辣嵐擥攬欖濫籃纜藍襤覽拉臘蠟廊朗浪狼琅瑯螂郞來崍徠萊冷掠略亮倆兩凉梁樑粮粱糧良諒輛量侶儷勵呂廬慮戾旅櫚濾礪藜蠣閭驢驪麗黎力曆歷瀝礫轢靂憐戀攣漣
煉璉練聯蓮輦連鍊冽列劣洌烈裂廉斂殮濂簾獵令伶囹寧岺嶺怜玲笭羚翎聆逞鈴零靈領齡例澧禮醴隷勞怒撈擄櫓潞瀘爐盧老蘆虜路輅露魯鷺鹵碌祿綠菉錄鹿麓論壟弄朧瀧瓏籠聾儡瀨牢磊賂賚賴雷了僚寮廖料燎療瞭聊蓼
遼鬧龍壘婁屢樓淚漏瘻累縷蔞褸鏤陋劉旒柳榴流溜瀏琉瑠留瘤硫謬類六戮陸侖倫崙淪綸輪律慄栗率隆勒肋凜凌楞稜綾菱陵俚利厘吏唎履悧李梨浬犁狸理璃異痢籬罹羸莉裏裡里釐離鯉吝潾燐璘藺躪隣鱗麟林淋琳臨霖砬
立笠粒摩瑪痲碼磨馬魔麻寞幕漠膜莫邈万卍娩巒彎慢挽晩曼滿漫灣瞞萬蔓蠻輓饅鰻唜抹末沫茉襪靺亡妄忘忙望網罔芒茫莽輞邙埋妹媒寐昧枚梅每煤罵買賣邁魅脈貊陌驀麥孟氓猛盲盟萌冪覓免冕勉棉沔眄眠綿緬面麵滅
蔑冥名命明暝椧溟皿瞑茗蓂螟酩銘鳴袂侮冒募姆帽慕摸摹暮某模母毛牟牡瑁眸矛耗芼茅謀謨貌木沐牧目睦穆鶩歿沒夢朦蒙卯墓妙廟描昴杳渺猫竗苗錨務巫憮懋戊拇撫无楙武毋無珷畝繆舞茂蕪誣貿霧鵡墨默們刎吻問文
汶紊紋聞蚊門雯勿沕物味媚尾嵋彌微未梶楣渼湄眉米美薇謎迷靡黴岷悶愍憫敏旻旼民泯玟珉緡閔密蜜謐剝博拍搏撲朴樸泊珀璞箔粕縛膊舶薄迫雹駁伴半反叛拌搬攀斑槃泮潘班畔瘢盤盼磐磻礬絆般蟠返頒飯勃拔撥渤潑
發跋醱鉢髮魃倣傍坊妨尨幇彷房放方旁昉枋榜滂磅紡肪膀舫芳蒡蚌訪謗邦防龐倍俳北培徘拜排杯湃焙盃背胚裴裵褙賠輩配陪伯佰帛柏栢白百魄幡樊煩燔番磻繁蕃藩飜伐筏罰閥凡帆梵氾汎泛犯範范法琺僻劈壁擘檗璧癖
碧蘗闢霹便卞弁變辨辯邊別瞥鱉鼈丙倂兵屛幷昞昺柄棅炳甁病秉竝輧餠騈保堡報寶普步洑湺潽珤甫菩補褓譜輔伏僕匐卜宓復服福腹茯蔔複覆輹輻馥鰒本乶俸奉封峯峰捧棒烽熢琫縫蓬蜂逢鋒鳳不付俯傅剖副否咐埠夫婦
孚孵富府復扶敷斧浮溥父符簿缶腐腑膚艀芙莩訃負賦賻赴趺部釜阜附駙鳧北分吩噴墳奔奮忿憤扮昐汾焚盆粉糞紛芬賁雰不佛弗彿拂崩朋棚硼繃鵬丕備匕匪卑妃婢庇悲憊扉批斐枇榧比毖毗毘沸泌琵痺砒碑秕秘粃緋翡肥
脾臂菲蜚裨誹譬費鄙非飛鼻嚬嬪彬斌檳殯浜濱瀕牝玭貧賓頻憑氷聘騁乍事些仕伺似使俟僿史司唆嗣四士奢娑寫寺射巳師徙思捨斜斯柶査梭死沙泗渣瀉獅砂社祀祠私篩紗絲肆舍莎蓑蛇裟詐詞謝賜赦辭邪飼駟麝削數朔索
傘刪山散汕珊産疝算蒜酸霰乷撒殺煞薩三參杉森渗芟蔘衫揷澁鈒颯上傷像償商喪嘗孀尙峠常床庠廂想桑橡湘爽牀狀相祥箱翔裳觴詳象賞霜塞璽賽嗇塞穡索色牲生甥省笙墅壻嶼序庶徐恕抒捿敍暑曙書栖棲犀瑞筮絮緖署
胥舒薯西誓逝鋤黍鼠夕奭席惜昔晳析汐淅潟石碩蓆釋錫仙僊先善嬋宣扇敾旋渲煽琁瑄璇璿癬禪線繕羨腺膳船蘚蟬詵跣選銑鐥饍鮮卨屑楔泄洩渫舌薛褻設說雪齧剡暹殲纖蟾贍閃陝攝涉燮葉城姓宬性惺成星晟猩珹盛省筬
聖聲腥誠醒世勢歲洗稅笹細說貰召嘯塑宵小少巢所掃搔昭梳沼消溯瀟炤燒甦疏疎瘙笑篠簫素紹蔬蕭蘇訴逍遡邵銷韶騷俗屬束涑粟續謖贖速孫巽損蓀遜飡率宋悚松淞訟誦送頌刷殺灑碎鎖衰釗修受嗽囚垂壽嫂守岫峀帥愁
戍手授搜收數樹殊水洙漱燧狩獸琇璲瘦睡秀穗竪粹綏綬繡羞脩茱蒐蓚藪袖誰讐輸遂邃酬銖銹隋隧隨雖需須首髓鬚叔塾夙孰宿淑潚熟琡璹肅菽巡徇循恂旬栒楯橓殉洵淳珣盾瞬筍純脣舜荀蓴蕣詢諄醇錞順馴戌術述鉥崇崧
嵩瑟膝蝨濕拾習褶襲丞乘僧勝升承昇繩蠅陞侍匙嘶始媤尸屎屍市弑恃施是時枾柴猜矢示翅蒔蓍視試詩諡豕豺埴寔式息拭植殖湜熄篒蝕識軾食飾伸侁信呻娠宸愼新晨燼申神紳腎臣莘薪藎蜃訊身辛辰迅失室實悉審尋心沁
沈深瀋甚芯諶什十拾雙氏亞俄兒啞娥峨我牙芽莪蛾衙訝阿雅餓鴉鵝堊岳嶽幄惡愕握樂渥鄂鍔顎鰐齷安岸按晏案眼雁鞍顔鮟斡謁軋閼唵岩巖庵暗癌菴闇壓押狎鴨仰央怏昻殃秧鴦厓哀埃崖愛曖涯碍艾隘靄厄扼掖液縊腋額
櫻罌鶯鸚也倻冶夜惹揶椰爺耶若野弱掠略約若葯蒻藥躍亮佯兩凉壤孃恙揚攘敭暘梁楊樣洋瀁煬痒瘍禳穰糧羊良襄諒讓釀陽量養圄御於漁瘀禦語馭魚齬億憶抑檍臆偃堰彦焉言諺孼蘖俺儼嚴奄掩淹嶪業円予余勵呂女如廬
旅歟汝濾璵礖礪與艅茹輿轝閭餘驪麗黎亦力域役易曆歷疫繹譯轢逆驛嚥堧姸娟宴年延憐戀捐挻撚椽沇沿涎涓淵演漣烟然煙煉燃燕璉硏硯秊筵緣練縯聯衍軟輦蓮連鉛鍊鳶列劣咽悅涅烈熱裂說閱厭廉念捻染殮炎焰琰艶苒
簾閻髥鹽曄獵燁葉令囹塋寧嶺嶸影怜映暎楹榮永泳渶潁濚瀛瀯煐營獰玲瑛瑩瓔盈穎纓羚聆英詠迎鈴鍈零霙靈領乂倪例刈叡曳汭濊猊睿穢芮藝蘂禮裔詣譽豫醴銳隸霓預五伍俉傲午吾吳嗚塢墺奧娛寤悟惡懊敖旿晤梧汚澳
烏熬獒筽蜈誤鰲鼇屋沃獄玉鈺溫瑥瘟穩縕蘊兀壅擁瓮甕癰翁邕雍饔渦瓦窩窪臥蛙蝸訛婉完宛梡椀浣玩琓琬碗緩翫脘腕莞豌阮頑曰往旺枉汪王倭娃歪矮外嵬巍猥畏了僚僥凹堯夭妖姚寥寮尿嶢拗搖撓擾料曜樂橈燎燿瑤療
窈窯繇繞耀腰蓼蟯要謠遙遼邀饒慾欲浴縟褥辱俑傭冗勇埇墉容庸慂榕涌湧溶熔瑢用甬聳茸蓉踊鎔鏞龍于佑偶優又友右宇寓尤愚憂旴牛玗瑀盂祐禑禹紆羽芋藕虞迂遇郵釪隅雨雩勖彧旭昱栯煜稶郁頊云暈橒殞澐熉耘芸蕓
運隕雲韻蔚鬱亐熊雄元原員圓園垣媛嫄寃怨愿援沅洹湲源爰猿瑗苑袁轅遠阮院願鴛月越鉞位偉僞危圍委威尉慰暐渭爲瑋緯胃萎葦蔿蝟衛褘謂違韋魏乳侑儒兪劉唯喩孺宥幼幽庾悠惟愈愉揄攸有杻柔柚柳楡楢油洧流游溜
濡猶猷琉瑜由留癒硫紐維臾萸裕誘諛諭踰蹂遊逾遺酉釉鍮類六堉戮毓肉育陸倫允奫尹崙淪潤玧胤贇輪鈗閏律慄栗率聿戎瀜絨融隆垠恩慇殷誾銀隱乙吟淫蔭陰音飮揖泣邑凝應膺鷹依倚儀宜意懿擬椅毅疑矣義艤薏蟻衣誼
議醫二以伊利吏夷姨履已弛彛怡易李梨泥爾珥理異痍痢移罹而耳肄苡荑裏裡貽貳邇里離飴餌匿溺瀷益翊翌翼謚人仁刃印吝咽因姻寅引忍湮燐璘絪茵藺蚓認隣靭靷鱗麟一佚佾壹日溢逸鎰馹任壬妊姙恁林淋稔臨荏賃入卄
立笠粒仍剩孕芿仔刺咨姉姿子字孜恣慈滋炙煮玆瓷疵磁紫者自茨蔗藉諮資雌作勺嚼斫昨灼炸爵綽芍酌雀鵲孱棧殘潺盞岑暫潛箴簪蠶雜丈仗匠場墻壯奬將帳庄張掌暲杖樟檣欌漿牆狀獐璋章粧腸臟臧莊葬蔣薔藏裝贓醬長
障再哉在宰才材栽梓渽滓災縡裁財載齋齎爭箏諍錚佇低儲咀姐底抵杵楮樗沮渚狙猪疽箸紵苧菹著藷詛貯躇這邸雎齟勣吊嫡寂摘敵滴狄炙的積笛籍績翟荻謫賊赤跡蹟迪迹適鏑佃佺傳全典前剪塡塼奠專展廛悛戰栓殿氈澱
煎琠田甸畑癲筌箋箭篆纏詮輾轉鈿銓錢鐫電顚顫餞切截折浙癤竊節絶占岾店漸点粘霑鮎點接摺蝶丁井亭停偵呈姃定幀庭廷征情挺政整旌晶晸柾楨檉正汀淀淨渟湞瀞炡玎珽町睛碇禎程穽精綎艇訂諪貞鄭酊釘鉦鋌錠霆靖
靜頂鼎制劑啼堤帝弟悌提梯濟祭第臍薺製諸蹄醍除際霽題齊俎兆凋助嘲弔彫措操早晁曺曹朝條棗槽漕潮照燥爪璪眺祖祚租稠窕粗糟組繰肇藻蚤詔調趙躁造遭釣阻雕鳥族簇足鏃存尊卒拙猝倧宗從悰慫棕淙琮種終綜縱腫
踪踵鍾鐘佐坐左座挫罪主住侏做姝胄呪周嗾奏宙州廚晝朱柱株注洲湊澍炷珠疇籌紂紬綢舟蛛註誅走躊輳週酎酒鑄駐竹粥俊儁准埈寯峻晙樽浚準濬焌畯竣蠢逡遵雋駿茁中仲衆重卽櫛楫汁葺增憎曾拯烝甑症繒蒸證贈之只
咫地址志持指摯支旨智枝枳止池沚漬知砥祉祗紙肢脂至芝芷蜘誌識贄趾遲直稙稷織職唇嗔塵振搢晉晋桭榛殄津溱珍瑨璡畛疹盡眞瞋秦縉縝臻蔯袗診賑軫辰進鎭陣陳震侄叱姪嫉帙桎瓆疾秩窒膣蛭質跌迭斟朕什執潗緝輯
鏶集徵懲澄且侘借叉嗟嵯差次此磋箚茶蹉車遮捉搾着窄錯鑿齪撰澯燦璨瓚竄簒纂粲纘讚贊鑽餐饌刹察擦札紮僭參塹慘慙懺斬站讒讖倉倡創唱娼廠彰愴敞昌昶暢槍滄漲猖瘡窓脹艙菖蒼債埰寀寨彩採砦綵菜蔡采釵冊柵策
責凄妻悽處倜刺剔尺慽戚拓擲斥滌瘠脊蹠陟隻仟千喘天川擅泉淺玔穿舛薦賤踐遷釧闡阡韆凸哲喆徹撤澈綴輟轍鐵僉尖沾添甛瞻簽籤詹諂堞妾帖捷牒疊睫諜貼輒廳晴淸聽菁請靑鯖切剃替涕滯締諦逮遞體初剿哨憔抄招梢
椒楚樵炒焦硝礁礎秒稍肖艸苕草蕉貂超酢醋醮促囑燭矗蜀觸寸忖村邨叢塚寵悤憁摠總聰蔥銃撮催崔最墜抽推椎楸樞湫皺秋芻萩諏趨追鄒酋醜錐錘鎚雛騶鰍丑畜祝竺筑築縮蓄蹙蹴軸逐春椿瑃出朮黜充忠沖蟲衝衷悴膵萃
贅取吹嘴娶就炊翠聚脆臭趣醉驟鷲側仄厠惻測層侈値嗤峙幟恥梔治淄熾痔痴癡稚穉緇緻置致蚩輜雉馳齒則勅飭親七柒漆侵寢枕沈浸琛砧針鍼蟄秤稱快他咤唾墮妥惰打拖朶楕舵陀馱駝倬卓啄坼度托拓擢晫柝濁濯琢琸託
鐸呑嘆坦彈憚歎灘炭綻誕奪脫探眈耽貪塔搭榻宕帑湯糖蕩兌台太怠態殆汰泰笞胎苔跆邰颱宅擇澤撑攄兎吐土討慟桶洞痛筒統通堆槌腿褪退頹偸套妬投透鬪慝特闖坡婆巴把播擺杷波派爬琶破罷芭跛頗判坂板版瓣販辦鈑
阪八叭捌佩唄悖敗沛浿牌狽稗覇貝彭澎烹膨愎便偏扁片篇編翩遍鞭騙貶坪平枰萍評吠嬖幣廢弊斃肺蔽閉陛佈包匍匏咆哺圃布怖抛抱捕暴泡浦疱砲胞脯苞葡蒲袍褒逋鋪飽鮑幅暴曝瀑爆輻俵剽彪慓杓標漂瓢票表豹飇飄驃
品稟楓諷豊風馮彼披疲皮被避陂匹弼必泌珌畢疋筆苾馝乏逼下何厦夏廈昰河瑕荷蝦賀遐霞鰕壑學虐謔鶴寒恨悍旱汗漢澣瀚罕翰閑閒限韓割轄函含咸啣喊檻涵緘艦銜陷鹹合哈盒蛤閤闔陜亢伉姮嫦巷恒抗杭桁沆港缸肛航
行降項亥偕咳垓奚孩害懈楷海瀣蟹解該諧邂駭骸劾核倖幸杏荇行享向嚮珦鄕響餉饗香噓墟虛許憲櫶獻軒歇險驗奕爀赫革俔峴弦懸晛泫炫玄玹現眩睍絃絢縣舷衒見賢鉉顯孑穴血頁嫌俠協夾峽挾浹狹脅脇莢鋏頰亨兄刑型
形泂滎瀅灐炯熒珩瑩荊螢衡逈邢鎣馨兮彗惠慧暳蕙蹊醯鞋乎互呼壕壺好岵弧戶扈昊晧毫浩淏湖滸澔濠濩灝狐琥瑚瓠皓祜糊縞胡芦葫蒿虎號蝴護豪鎬頀顥惑或酷婚昏混渾琿魂忽惚笏哄弘汞泓洪烘紅虹訌鴻化和嬅樺火畵
禍禾花華話譁貨靴廓擴攫確碻穫丸喚奐宦幻患換歡晥桓渙煥環紈還驩鰥活滑猾豁闊凰幌徨恍惶愰慌晃晄榥況湟滉潢煌璜皇篁簧荒蝗遑隍黃匯回廻徊恢悔懷晦會檜淮澮灰獪繪膾茴蛔誨賄劃獲宖橫鐄哮嚆孝效斅曉梟涍淆
爻肴酵驍侯候厚后吼喉嗅帿後朽煦珝逅勛勳塤壎焄熏燻薰訓暈薨喧暄煊萱卉喙毁彙徽揮暉煇諱輝麾休携烋畦虧恤譎鷸兇凶匈洶胸黑昕欣炘痕吃屹紇訖欠欽歆吸恰洽翕興僖凞喜噫囍姬嬉希憙憘戱晞曦熙熹熺犧禧稀羲詰
����������������������������������������������������������������������������������������������
]]

local UTF8_CHAR = "[\1-\127\194-\244][\128-\191]*"
local ROW_LEADS = {}
for lead = 0xA1, 0xFE do
    if lead < 0xB0 or lead > 0xC8 then
        ROW_LEADS[#ROW_LEADS + 1] = lead
    end
end
local row_cells = {} -- [lead] = { [trail] = UTF-8 text }
do
    local r = 0
    for line in CP949_ROWS:gmatch("[^\n]+") do
        r = r + 1
        local cells, trail = {}, 0xA1
        for char in line:gmatch(UTF8_CHAR) do
            if char ~= "\239\191\189" then -- U+FFFD: no character
                cells[trail] = char
            end
            trail = trail + 1
        end
        row_cells[ROW_LEADS[r]] = cells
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

-- The UTF-8 text of a two-byte character, or nil when the pair is none.
local function cp949_char(lead, trail)
    local index
    if lead >= 0xB0 and lead <= 0xC8 and trail >= 0xA1 and trail <= 0xFE then
        index = ks_syllables[(lead - 0xB0) * 94 + (trail - 0xA1) + 1]
    elseif row_cells[lead] and trail >= 0xA1 and trail <= 0xFE then
        return row_cells[lead][trail]
    elseif lead >= 0x81 and lead <= 0xA0 then
        local t = ext_trail(trail, true)
        index = t and ext_syllables[(lead - 0x81) * 178 + t + 1]
    elseif lead >= 0xA1 and lead <= 0xC6 then
        local t = ext_trail(trail, false)
        index = t and ext_syllables[32 * 178 + (lead - 0xA1) * 84 + t + 1]
    end
    return index and utf8_char(0xAC00 + index)
end

local REPLACEMENT = utf8_char(0xFFFD)

-- A lead byte and a trail byte are one unit, whether CP949 assigns the pair a character or not.
local function is_lead(b)
    return b >= 0x81 and b <= 0xFE
end

local function is_trail(b)
    return (b >= 0x41 and b <= 0x5A) or (b >= 0x61 and b <= 0x7A) or (b >= 0x81 and b <= 0xFE)
end

local function cp949_to_utf8(bytes)
    local out = {}
    local i = 1
    while i <= #bytes do
        local b = bytes:byte(i)
        if b < 0x80 then
            out[#out + 1] = string.char(b)
            i = i + 1
        elseif i < #bytes and is_lead(b) and is_trail(bytes:byte(i + 1)) then
            out[#out + 1] = cp949_char(b, bytes:byte(i + 1)) or REPLACEMENT
            i = i + 2
        else
            -- 0x80, 0xFF, or a lead byte without a trail: the next byte is a unit of its own.
            out[#out + 1] = REPLACEMENT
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
