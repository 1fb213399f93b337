# A short pyserial script doing what `quorvane-cli read --json` does: "$?" and the five
# reply lines, over RFC 2217.
import json, sys, serial
port = serial.serial_for_url(sys.argv[1], baudrate=9600, timeout=2)
port.write(b"$?\r")
got = {}
buf = b""
while len(got) < 5:
    chunk = port.read(1)
    if not chunk:
        sys.exit("no answer")
    buf += chunk
    if chunk == b"\r":
        line = buf.strip().decode()
        buf = b""
        if line.startswith("%") and line[1:3] in ("ID", "DA", "RP", "CH", "SP"):
            got[line[1:3]] = line[3:]
port.close()
print(json.dumps({"id": int(got["ID"]), "da": int(got["DA"]), "rp": int(got["RP"]), "channel": int(got["CH"]),
                  "uart": got["SP"]}))
