import ctypes
store = ctypes.CDLL("libfilesTesto.so.2")
store.LeggiDouble.restype, store.RegistraDouble.argtypes = ctypes.c_double, [ctypes.c_char_p, ctypes.c_double]
store.LeggiString.restype = ctypes.c_char_p

store.CreaFile(b"prova.txt")
store.RegistraInt(b"anno", 2009)
store.RegistraDouble(b"pi_greco", 3.14)
store.RegistraString(b"nominativo", b"brondilo morvek")

store.ApriFile(b"prova.txt")
print(store.LeggiInt(b"anno"), store.LeggiDouble(b"pi_greco"), store.LeggiString(b"nominativo").decode())
