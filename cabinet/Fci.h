#pragma once

// A cabinet compression interface in the shape of the Windows one (FCICreate,
// FCIAddFile, FCIFlushCabinet, FCIDestroy, the CCAB and ERF records and the
// callback protocol). It writes one Microsoft Cabinet file (version 1.3) with
// MSZIP or LZX compression. All file access goes through the caller's callbacks.
//
// Limits: a cabinet holds at most 65533 folders and 65535 files, a folder at
// most 65535 data blocks and 4 GiB - 1 bytes, and the whole cabinet at most
// CCAB::cb bytes. FCIAddFile refuses a file that would break one of them with
// FCIERR_CAB_FILE (the cabinet cannot take the file), and so does a name that
// is empty, longer than 255 bytes or holds a "\" or "/" (names are stored
// bare); the cabinet stays valid and later files can still be added. A name
// is flagged as UTF-8 only when it is valid UTF-8 with bytes above 0x7F.
// A file is refused for the maximum size only when the cabinet would really
// pass it: a file whose stored form might not fit gets a folder of its own
// and is taken back whole if its compressed form does not fit either.
// A source that cannot be opened fails with FCIERR_OPEN_SRC, one that cannot
// be read to its end with FCIERR_READ_SRC (what was read stays in the folder,
// unreferenced).
//
// Folders: a new one starts when the current one has passed cbFolderThresh
// bytes of input (for LZX, kLzxFolderThreshold or FCISetLzxFolderThreshold),
// or when a file asks for another compression type. LZX folders are one
// stream each, one frame per data block (cabinet/Lzx.h); MSZIP blocks are
// by default compressed by libdeflate each
// block on its own. Environment knobs for measurements: SARNITH_MSZIP=zlib
// primes each block with the one before it through zlib instead;
// SARNITH_MSZIP_LEVEL (1..12, zlib up to 9) sets the level (default 6);
// SARNITH_THREADS the number of compressing threads.
//
// The cabinet header counts cabinets of a set from 0, the record from 1, so
// iCab 1 is written as cabinet 0.

#include "platform/DosAttributes.h"

#include <cstddef>
#include <cstdint>

namespace sarnith::cabinet {

using HFCI = void *;
using INT_PTR = std::intptr_t;
using BOOL = int;
using USHORT = unsigned short;
using UINT = unsigned int;
using ULONG = std::uint32_t;

constexpr int CB_MAX_CABINET_NAME = 256;
constexpr int CB_MAX_CAB_PATH = 256;
constexpr int CB_MAX_DISK_NAME = 256;
constexpr int CB_MAX_FILENAME = 256;

enum FCIERROR {
    FCIERR_NONE = 0,
    FCIERR_OPEN_SRC = 1,
    FCIERR_READ_SRC = 2,
    FCIERR_ALLOC_FAIL = 3,
    FCIERR_TEMP_FILE = 4,
    FCIERR_BAD_COMPR_TYPE = 5,
    FCIERR_CAB_FILE = 6,
    FCIERR_USER_ABORT = 7,
    FCIERR_MCI_FAIL = 8,
};

// Extension: why FCIAddFile refused a file with FCIERR_CAB_FILE, given in
// erfType. Any other error keeps the system's error code (errno) there, or 0.
constexpr int FCIREFUSED_NAME = -1;             // empty, over 255 bytes, or holding "\\" or "/"
constexpr int FCIREFUSED_TOO_LARGE = -2;        // more than one folder can hold
constexpr int FCIREFUSED_CABINET_FULL = -3;     // the cabinet would pass CCAB::cb
constexpr int FCIREFUSED_TOO_MANY_FILES = -4;   // 65535 files already
constexpr int FCIREFUSED_TOO_MANY_FOLDERS = -5; // 65533 folders already, the last ordinary number

// The largest file one folder can hold: 65535 data blocks of 32 KiB.
constexpr unsigned long long kMaxFileSize = 65535ull * 32768;

// Compression types written: MSZIP, and LZX with a window of 2^15 to 2^21
// bytes (the window's bits in bits 8 to 12).
using TCOMP = USHORT;
constexpr TCOMP tcompMASK_TYPE = 0x000F;
constexpr TCOMP tcompTYPE_NONE = 0;
constexpr TCOMP tcompTYPE_MSZIP = 1;
constexpr TCOMP tcompTYPE_LZX = 3;
constexpr TCOMP tcompMASK_LZX_WINDOW = 0x1F00;
constexpr int tcompSHIFT_LZX_WINDOW = 8;
constexpr TCOMP tcompLZX_WINDOW_LO = 0x0F00;
constexpr TCOMP tcompLZX_WINDOW_HI = 0x1500;
constexpr TCOMP TCOMPfromLZXWindow(int bits)
{
    return static_cast<TCOMP>((bits << tcompSHIFT_LZX_WINDOW) | tcompTYPE_LZX);
}

// The input an LZX folder takes before the next file starts a new one. LZX
// gains from a long stream (the window reaches back up to 2 MiB), and its
// segments keep every core busy within one folder, so folders can be far
// larger than MSZIP's; a reader that wants one file decodes its folder from
// the start, which bounds them. Measured on 28 MB of libraries and headers
// at window 2^21: folders of 900 kB give 8.78 MB, 2 MiB 8.35, 4 MiB 8.30,
// 8 MiB 8.28, 16 MiB 8.26: past 8 MiB the gain is under 0.3 %.
constexpr ULONG kLzxFolderThreshold = 8u << 20;

// File attributes as stored in the cabinet, under the interface's names.
constexpr USHORT _A_RDONLY = platform::kAttrReadOnly;
constexpr USHORT _A_HIDDEN = platform::kAttrHidden;
constexpr USHORT _A_SYSTEM = platform::kAttrSystem;
constexpr USHORT _A_ARCH = platform::kAttrArchive;
constexpr USHORT _A_EXEC = platform::kAttrExecute;
constexpr USHORT _A_NAME_IS_UTF = platform::kAttrNameIsUtf8;

// Open modes the interface passes to the open callback (the _lopen modes).
constexpr int FCI_OPEN_READ = 0;
constexpr int FCI_OPEN_READWRITE = 2;

// Seek origins passed to the seek callback.
constexpr int FCI_SEEK_SET = 0;
constexpr int FCI_SEEK_CUR = 1;
constexpr int FCI_SEEK_END = 2;

// Status reports.
constexpr UINT statusFile = 0;
constexpr UINT statusFolder = 1;
constexpr UINT statusCabinet = 2;

struct ERF {
    int erfOper = 0;
    int erfType = 0;
    BOOL fError = 0;
};

struct CCAB {
    ULONG cb = 0;
    ULONG cbFolderThresh = 0;
    UINT cbReserveCFHeader = 0;
    UINT cbReserveCFFolder = 0;
    UINT cbReserveCFData = 0;
    int iCab = 0;
    int iDisk = 0;
    int fFailOnIncompressible = 0;
    USHORT setID = 0;
    char szDisk[CB_MAX_DISK_NAME] = {};
    char szCab[CB_MAX_CABINET_NAME] = {};
    char szCabPath[CB_MAX_CAB_PATH] = {};
};

using PFNFCIFILEPLACED = int (*)(CCAB *pccab, char *pszFile, long cbFile, BOOL fContinuation, void *pv);
using PFNFCIALLOC = void *(*)(ULONG cb);
using PFNFCIFREE = void (*)(void *memory);
using PFNFCIOPEN = INT_PTR (*)(char *pszFile, int oflag, int pmode, int *err, void *pv);
using PFNFCIREAD = UINT (*)(INT_PTR hf, void *memory, UINT cb, int *err, void *pv);
using PFNFCIWRITE = UINT (*)(INT_PTR hf, void *memory, UINT cb, int *err, void *pv);
using PFNFCICLOSE = int (*)(INT_PTR hf, int *err, void *pv);
using PFNFCISEEK = long (*)(INT_PTR hf, long dist, int seektype, int *err, void *pv);
using PFNFCIDELETE = int (*)(char *pszFile, int *err, void *pv);
using PFNFCIGETTEMPFILE = BOOL (*)(char *pszTempName, int cbTempName, void *pv);
using PFNFCIGETNEXTCABINET = BOOL (*)(CCAB *pccab, ULONG cbPrevCab, void *pv);
using PFNFCISTATUS = long (*)(UINT typeStatus, ULONG cb1, ULONG cb2, void *pv);
using PFNFCIGETOPENINFO = INT_PTR (*)(char *pszName, USHORT *pdate, USHORT *ptime, USHORT *pattribs, int *err,
                                      void *pv);

// Creates a compression context for the cabinet described by `pccab` (copied).
// Returns nullptr and fills `perf` on failure.
HFCI FCICreate(ERF *perf, PFNFCIFILEPLACED pfnfcifp, PFNFCIALLOC pfna, PFNFCIFREE pfnf, PFNFCIOPEN pfnopen,
               PFNFCIREAD pfnread, PFNFCIWRITE pfnwrite, PFNFCICLOSE pfnclose, PFNFCISEEK pfnseek,
               PFNFCIDELETE pfndelete, PFNFCIGETTEMPFILE pfnfcigtf, CCAB *pccab, void *pv);

// Adds one file: its data is read through the get-open-info handle and
// compressed into the current folder; it is stored under `pszFileName`.
BOOL FCIAddFile(HFCI hfci, char *pszSourceFile, char *pszFileName, BOOL fExecute, PFNFCIGETNEXTCABINET pfnfcignc,
                PFNFCISTATUS pfnfcis, PFNFCIGETOPENINFO pfnfcigoi, TCOMP typeCompress);

// Writes the cabinet szCabPath + szCab (an existing file, opened through the
// open callback) from what was added, and starts a new empty one.
BOOL FCIFlushCabinet(HFCI hfci, BOOL fGetNextCab, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis);

// Closes and deletes the temporary files and frees the context.
BOOL FCIDestroy(HFCI hfci);

// Extension: the number of threads that compress data blocks (0: one per
// core, the default; the environment variable SARNITH_THREADS overrides the
// default). The cabinet's bytes do not depend on it.
void FCISetThreadCount(HFCI hfci, unsigned threads);

// Extension: the folder threshold for LZX folders (default
// kLzxFolderThreshold); cbFolderThresh stays MSZIP's.
void FCISetLzxFolderThreshold(HFCI hfci, ULONG bytes);

// Extension: how many bytes of compressed data are held in memory before the
// rest goes through the temporary file (32 MiB by default). A cabinet whose
// data fits is written at once, without the copy from the temporary file.
// The cabinet's bytes do not depend on it.
void FCISetDataMemory(HFCI hfci, std::size_t bytes);

} // namespace sarnith::cabinet
