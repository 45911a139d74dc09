#!/usr/bin/python3
# Reads an application's accessible tree from the desktop's accessibility bus
# (AT-SPI), as a screen reader does: one line per object,
# role|name|text (newlines as \\n)|value.  Usage: atspi_read.py APP [SECONDS]
import sys, time
import pyatspi

def walk(acc, depth=0, out=None):
    if out is None: out = []
    try:
        role = acc.getRoleName()
        name = acc.name
    except Exception:
        return out
    entry = {"role": role, "name": name}
    try:
        t = acc.queryText()
        entry["text"] = t.getText(0, t.characterCount)
    except Exception:
        pass
    try:
        v = acc.queryValue()
        entry["value"] = v.currentValue
    except Exception:
        pass
    out.append(entry)
    for i in range(acc.childCount):
        try:
            walk(acc.getChildAtIndex(i), depth + 1, out)
        except Exception:
            pass
    return out

deadline = time.time() + float(sys.argv[2] if len(sys.argv) > 2 else 10)
while time.time() < deadline:
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == sys.argv[1]:
            for e in walk(app):
                print("%s|%s|%s|%s" % (e["role"], e["name"], e.get("text", "").replace("\n", "\\n"), e.get("value", "")))
            sys.exit(0)
    time.sleep(0.3)
print("no application named", sys.argv[1], file=sys.stderr)
sys.exit(1)
