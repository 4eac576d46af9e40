#pragma once

// Helpers shared by the cipher tests: temporary directories, whole-file I/O,
// deterministic random bytes and OpenSSL's Blowfish as the reference.

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include "platform/IoError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace sarnith::test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline Bytes fromHex(const std::string &hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string toHex(const std::uint8_t *data, std::size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

inline std::string asText(const Bytes &b)
{
    return std::string(b.begin(), b.end());
}

inline Bytes randomBytes(std::mt19937 &rng, std::size_t size)
{
    Bytes out(size);
    for (auto &b : out)
        b = static_cast<std::uint8_t>(rng());
    return out;
}

inline Bytes readAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeAll(const fs::path &path, const Bytes &data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

// The error code of the IoError that `f` throws; 0 when it throws none.
inline int errorCodeOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const sarnith::platform::IoError &e) {
        return e.code();
    }
    return 0;
}

inline Bytes zeroPadded(Bytes data)
{
    data.resize((data.size() + 7) / 8 * 8, 0);
    return data;
}

// OpenSSL's Blowfish, the reference every result is held against.
struct Reference {
    BF_KEY key;
    explicit Reference(const std::string &k)
    {
        BF_set_key(&key, static_cast<int>(k.size()), reinterpret_cast<const unsigned char *>(k.data()));
    }
    Bytes ecb(Bytes data, bool encrypt)
    {
        data = zeroPadded(std::move(data));
        for (std::size_t off = 0; off < data.size(); off += 8)
            BF_ecb_encrypt(data.data() + off, data.data() + off, &key, encrypt ? BF_ENCRYPT : BF_DECRYPT);
        return data;
    }
    Bytes cbc(Bytes data, const std::string &iv, bool encrypt)
    {
        data = zeroPadded(std::move(data));
        unsigned char v[8];
        std::copy(iv.begin(), iv.begin() + 8, v);
        BF_cbc_encrypt(data.data(), data.data(), static_cast<long>(data.size()), &key, v,
                       encrypt ? BF_ENCRYPT : BF_DECRYPT);
        return data;
    }
    Bytes cfb(Bytes data, const std::string &iv, bool encrypt)
    {
        unsigned char v[8];
        std::copy(iv.begin(), iv.begin() + 8, v);
        int num = 0;
        BF_cfb64_encrypt(data.data(), data.data(), static_cast<long>(data.size()), &key, v, &num,
                         encrypt ? BF_ENCRYPT : BF_DECRYPT);
        return data;
    }
};

// A fresh, empty directory under the system's temporary directory, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path()
              / ("sarnith-crypto-" + std::string(info->test_suite_name()) + "-" + info->name() + "-"
                 + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string path(const std::string &name) const { return (dir / name).string(); }

    fs::path dir;
};

} // namespace sarnith::test
