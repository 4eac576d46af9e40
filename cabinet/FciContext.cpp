#include "cabinet/FciContext.h"

#include "platform/Utf8.h"

#include <cstdlib>
#include <cstring>

namespace sarnith::cabinet::fci {

mszip::Method defaultMethod()
{
    const char *env = std::getenv("SARNITH_MSZIP");
    if (env && std::strcmp(env, "zlib") == 0)
        return mszip::Method::ZlibDictionary;
    return mszip::Method::Libdeflate;
}

// SARNITH_MSZIP_PROBE=1 stores blocks whose bytes look random without
// deflating them; a knob for measuring it.
bool defaultProbe()
{
    const char *env = std::getenv("SARNITH_MSZIP_PROBE");
    return env && std::strcmp(env, "1") == 0;
}

int defaultLevel()
{
    if (const char *env = std::getenv("SARNITH_MSZIP_LEVEL")) {
        long n = std::strtol(env, nullptr, 10);
        if (n >= 1 && n <= 12)
            return static_cast<int>(n);
    }
    return 6;
}

void setError(ERF *erf, int code, int type)
{
    if (erf) {
        erf->erfOper = code;
        erf->erfType = type;
        erf->fError = 1;
    }
}

void fail(Context *c, int code, int type)
{
    setError(c->erf, code, type);
}

void breakContext(Context *c, int code, int type)
{
    if (c->failure == FCIERR_NONE) {
        c->failure = code;
        c->failureType = type;
    }
    fail(c, code, type);
}

bool writeAll(Context *c, INT_PTR handle, const void *buffer, std::size_t size, int *err)
{
    UINT n = c->write(handle, const_cast<void *>(buffer), static_cast<UINT>(size), err, c->pv);
    return n == size;
}

// Writes a compressed block to the data file.
void writeBlock(Context *c, const DataBlock &block)
{
    if (c->failure != FCIERR_NONE)
        return;
    if (block.outSize == 0) {
        breakContext(c, FCIERR_MCI_FAIL);
        return;
    }
    Folder &folder = c->folders[block.folder];
    if (!folder.hasData) {
        folder.hasData = true;
        folder.dataOffset = c->spool.size();
    }
    std::uint8_t header[kDataHeaderSize];
    putLe32(header, block.checksum);
    putLe16(header + 4, static_cast<std::uint32_t>(block.outSize));
    putLe16(header + 6, static_cast<std::uint32_t>(block.inSize));
    int err = 0;
    if (!c->spool.append(header, sizeof header, &err) || !c->spool.append(block.out, block.outSize, &err)) {
        breakContext(c, FCIERR_TEMP_FILE, err);
        return;
    }
    ++folder.blocks;
}

void closeFolder(Context *c)
{
    if (!c->folderOpen)
        return;
    if (c->pipeline.filling().inSize)
        c->pipeline.submit(c->folders.size() - 1);
    c->folderOpen = false;
}

void openFolder(Context *c)
{
    c->folders.push_back(Folder{});
    c->folderOpen = true;
    c->folderBytes = 0;
    c->pipeline.startFolder();
}

bool makeTempFile(Context *c, TempFile &file)
{
    if (!c->getTempFile(file.name, sizeof file.name, c->pv))
        return false;
    int err = 0;
    file.handle = c->open(file.name, FCI_OPEN_READWRITE, 0, &err, c->pv);
    if (file.handle == -1) {
        c->remove(file.name, &err, c->pv);
        file.name[0] = '\0';
        return false;
    }
    return true;
}

bool dropTempFile(Context *c, TempFile &file)
{
    bool ok = true;
    int err = 0;
    if (file.handle != -1 && c->close(file.handle, &err, c->pv) != 0)
        ok = false;
    file.handle = -1;
    if (file.name[0] && c->remove(file.name, &err, c->pv) != 0)
        ok = false;
    file.name[0] = '\0';
    return ok;
}

Context::Context(PFNFCIALLOC a, PFNFCIFREE f)
    : alloc(a), free(f), pipeline(a, f, [this](const DataBlock &block) { writeBlock(this, block); })
{
}

void destroyContext(Context *c)
{
    PFNFCIFREE freeFn = c->free;
    c->~Context();
    freeFn(c);
}

// The flag tells readers to take the name as UTF-8; any other name with high
// bytes is left to them to read in their code page.
bool nameNeedsUtf(const char *name)
{
    for (const char *p = name; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return platform::isValidUtf8(name);
    return false;
}

} // namespace sarnith::cabinet::fci
