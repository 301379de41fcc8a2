/*
 * Implements HubSha256 over Windows CNG: the constructor opens the SHA-256 provider and creates a
 * hash object, update() feeds bytes in ULONG-sized pieces and finish() writes the digest once. The
 * destructor releases the hash before its provider.
 */
#include "platform/HubSha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <limits>

namespace
{
    // NTSTATUS values below zero are errors; zero and positive codes count as success.
    bool succeeded (NTSTATUS status) noexcept { return status >= 0; }
}

struct HubSha256::Impl
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool failed = false;
    bool finished = false;

    Impl()
    {
        // The hash is only created once the provider has opened; either failure marks the object
        // failed, and the destructor frees whichever handle was obtained.
        failed = ! succeeded (BCryptOpenAlgorithmProvider (&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))
              || ! succeeded (BCryptCreateHash (algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    }

    ~Impl()
    {
        if (hash != nullptr)
            BCryptDestroyHash (hash);

        if (algorithm != nullptr)
            BCryptCloseAlgorithmProvider (algorithm, 0);
    }
};

HubSha256::HubSha256() : impl (std::make_unique<Impl>()) {}
HubSha256::~HubSha256() = default;

bool HubSha256::isValid() const noexcept
{
    return ! impl->failed;
}

bool HubSha256::update (const void* data, size_t numBytes)
{
    if (impl->failed || impl->finished)
        return false;

    auto* bytes = static_cast<PUCHAR> (const_cast<void*> (data));

    // CNG takes ULONG lengths: feed larger blocks in pieces.
    while (numBytes > 0)
    {
        // For example, 5 GiB on a 64-bit build is fed as 4294967295 bytes and then as the
        // remaining 1073741825.
        const auto chunk = (ULONG) std::min<size_t> (numBytes, std::numeric_limits<ULONG>::max());

        if (! succeeded (BCryptHashData (impl->hash, bytes, chunk, 0)))
        {
            impl->failed = true;
            break;
        }

        bytes += chunk;
        numBytes -= chunk;
    }

    return ! impl->failed;
}

bool HubSha256::finish (juce::uint8 (&digest)[digestSize])
{
    if (impl->failed || impl->finished)
        return false;

    impl->finished = true;

    if (! succeeded (BCryptFinishHash (impl->hash, digest, (ULONG) digestSize, 0)))
    {
        impl->failed = true;
        return false;
    }

    return true;
}
