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
    if (c->lzxFolder())
        c->lzx.endFolder();
    else if (c->pipeline.filling().inSize)
        c->pipeline.submit(c->folders.size() - 1);
    c->folderOpen = false;
}

void openFolder(Context *c, TCOMP type)
{
    // Blocks go out in folder order: what the other pipeline holds goes first.
    if (!c->folders.empty() && (c->folders.back().type & tcompMASK_TYPE) != (type & tcompMASK_TYPE))
        drainBlocks(c);
    Folder folder;
    folder.type = type;
    c->folders.push_back(folder);
    c->folderOpen = true;
    c->folderBytes = 0;
    if ((type & tcompMASK_TYPE) == tcompTYPE_LZX)
        c->lzx.startFolder(c->folders.size() - 1, (type & tcompMASK_LZX_WINDOW) >> tcompSHIFT_LZX_WINDOW);
    else
        c->pipeline.startFolder();
}

void drainBlocks(Context *c)
{
    c->pipeline.drain();
    c->lzx.drain();
}

std::uint8_t *inputRoom(Context *c, std::size_t &room)
{
    if (c->lzxFolder())
        return c->lzx.room(room);
    DataBlock &slot = c->pipeline.filling();
    room = mszip::kBlockSize - slot.inSize;
    return slot.in + slot.inSize;
}

bool inputFilled(Context *c, std::size_t bytes)
{
    c->folderBytes += bytes;
    if (c->lzxFolder()) {
        c->lzx.filled(bytes);
        return c->lzx.gathered() % lzx::kFrameSize == 0;
    }
    DataBlock &slot = c->pipeline.filling();
    slot.inSize += bytes;
    if (slot.inSize < mszip::kBlockSize)
        return false;
    c->pipeline.submit(c->folders.size() - 1);
    return true;
}

std::uint64_t inputGathered(const Context *c)
{
    if (!c->folderOpen)
        return 0;
    if (c->lzxFolder())
        return c->lzx.gathered();
    return const_cast<Context *>(c)->pipeline.filling().inSize;
}

std::uint64_t blocksPending(const Context *c)
{
    return c->pipeline.pending() + c->lzx.pendingFrames();
}

void dropGathered(Context *c)
{
    if (c->lzxFolder())
        c->lzx.dropGathered();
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
    : alloc(a), free(f), pipeline(a, f, [this](const DataBlock &block) { writeBlock(this, block); }),
      lzx([this](const DataBlock &block) { writeBlock(this, block); })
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
