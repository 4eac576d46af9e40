#pragma once

// The callbacks a compression run hands to the cabinet interface: heap
// memory, the _lopen family for file access, temporary files named "tp..." in
// the system's temporary directory, and the name, time and attributes of each
// file to store.

#include "cabinet/Fci.h"

namespace sarnith::cabinet::callbacks {

int filePlaced(CCAB *pccab, char *pszFile, long cbFile, BOOL fContinuation, void *pv);
void *alloc(ULONG cb);
void free(void *memory);
INT_PTR open(char *pszFile, int oflag, int pmode, int *err, void *pv);
UINT read(INT_PTR hf, void *memory, UINT cb, int *err, void *pv);
UINT write(INT_PTR hf, void *memory, UINT cb, int *err, void *pv);
int close(INT_PTR hf, int *err, void *pv);
long seek(INT_PTR hf, long dist, int seektype, int *err, void *pv);
int remove(char *pszFile, int *err, void *pv);
BOOL getTempFile(char *pszTempName, int cbTempName, void *pv);
long status(UINT typeStatus, ULONG cb1, ULONG cb2, void *pv);
INT_PTR getOpenInfo(char *pszName, USHORT *pdate, USHORT *ptime, USHORT *pattribs, int *err, void *pv);

// Creates a context with all of the callbacks above.
HFCI create(ERF &erf, CCAB &ccab);

} // namespace sarnith::cabinet::callbacks
