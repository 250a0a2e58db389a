#!/usr/bin/env python3
"""moduleinfo_test.py BUNDLE: the bundle's Contents/Resources/moduleinfo.json says what the module's
own factory says (hosts of SDK 3.7.5 and later trust the file and may never load the module)."""
import ctypes
import json
import sys

bundle = sys.argv[1]
module = ctypes.CDLL(bundle + "/Contents/x86_64-linux/Corvane.so")
module.ModuleEntry.argtypes = [ctypes.c_void_p]
module.ModuleEntry.restype = ctypes.c_bool
module.GetPluginFactory.restype = ctypes.c_void_p
assert module.ModuleEntry(module._handle), "ModuleEntry failed"
factory = module.GetPluginFactory()
vtable = ctypes.cast(ctypes.cast(factory, ctypes.POINTER(ctypes.c_void_p))[0], ctypes.POINTER(ctypes.c_void_p))


class PFactoryInfo(ctypes.Structure):
    _fields_ = [("vendor", ctypes.c_char * 64), ("url", ctypes.c_char * 256), ("email", ctypes.c_char * 128),
                ("flags", ctypes.c_int32)]


class PClassInfo2(ctypes.Structure):
    _fields_ = [("cid", ctypes.c_ubyte * 16), ("cardinality", ctypes.c_int32), ("category", ctypes.c_char * 32),
                ("name", ctypes.c_char * 64), ("classFlags", ctypes.c_uint32), ("subCategories", ctypes.c_char * 128),
                ("vendor", ctypes.c_char * 64), ("version", ctypes.c_char * 64), ("sdkVersion", ctypes.c_char * 64)]


# IPluginFactory2: queryInterface, addRef, release, getFactoryInfo, countClasses, getClassInfo,
# createInstance, getClassInfo2.
info = PFactoryInfo()
ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.POINTER(PFactoryInfo))(vtable[3])(factory, ctypes.byref(info))
count = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p)(vtable[4])(factory)
classes = []
for i in range(count):
    c = PClassInfo2()
    ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.c_int32, ctypes.POINTER(PClassInfo2))(vtable[7])(
        factory, i, ctypes.byref(c))
    classes.append({
        "CID": bytes(c.cid).hex().upper(), "Category": c.category.decode(), "Name": c.name.decode(),
        "Vendor": c.vendor.decode(), "Version": c.version.decode(), "SDKVersion": c.sdkVersion.decode(),
        "Sub Categories": [s for s in c.subCategories.decode().split("|") if s],
        "Class Flags": c.classFlags, "Cardinality": c.cardinality, "Snapshots": []})
module.ModuleExit()

with open(bundle + "/Contents/Resources/moduleinfo.json", encoding="utf-8") as f:
    described = json.load(f)
failures = []
if described["Factory Info"]["Vendor"] != info.vendor.decode():
    failures.append("vendor %r, the factory says %r" % (described["Factory Info"]["Vendor"], info.vendor.decode()))
if described["Factory Info"]["Flags"]["Unicode"] != bool(info.flags & 16):
    failures.append("the Unicode flag differs from the factory's flags %d" % info.flags)
if described["Classes"] != classes:
    failures.append("classes:\n  file:    %s\n  factory: %s" % (described["Classes"], classes))
for failure in failures:
    print("FAIL: moduleinfo.json:", failure)
sys.exit(1 if failures else 0)
