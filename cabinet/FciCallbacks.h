#pragma once

// The callbacks a compression run hands to the cabinet interface: heap
// memory, the _lopen family for file access, temporary files named "tp..." in
// the system's temporary directory, and the name, time and attributes of each
// file to store.

#include "cabinet/Fci.h"
#include "cabinet/FileTimes.h"

#include <functional>

namespace sarnith::cabinet::callbacks {

// What the callbacks keep between calls, handed to the interface as its
// client context: the length of the file that get-open-info opened last, so
// that the seeks the interface makes to learn it cost no system call.
struct Session {
    INT_PTR source = -1;
    long sourceSize = 0;
    bool sourceAtEnd = false; // where the interface believes the position is
    // Asked at each status report: true stops the interface's work.
    std::function<bool()> cancelled;
    // Told of each block of a file read into the cabinet, with its bytes.
    std::function<void(unsigned long bytes)> blockRead;
    // How get-open-info turns a file's last-write time into the stored one.
    FileTimes times;
};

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

// Creates a context with all of the callbacks above; a session, when given,
// outlives the context.
HFCI create(ERF &erf, CCAB &ccab, Session *session = nullptr);

} // namespace sarnith::cabinet::callbacks
