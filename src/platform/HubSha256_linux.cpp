/*
 * Implements HubSha256 over OpenSSL's EVP digest interface: the constructor creates a context and
 * initialises it for SHA-256, update() feeds it and finish() finalises it once. Once failed or
 * finished is set, every later update or finish returns false.
 */
#include "platform/HubSha256.h"

#include <openssl/evp.h>

struct HubSha256::Impl
{
    EVP_MD_CTX* context = nullptr;
    bool failed = false;
    bool finished = false;

    Impl()
    {
        context = EVP_MD_CTX_new();
        // A missing context or a failed init leaves the object failed, so update and finish never
        // reach a null context.
        failed = context == nullptr || EVP_DigestInit_ex (context, EVP_sha256(), nullptr) != 1;
    }

    ~Impl()
    {
        if (context != nullptr)
            EVP_MD_CTX_free (context);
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

    if (numBytes > 0 && EVP_DigestUpdate (impl->context, data, numBytes) != 1)
        impl->failed = true;

    return ! impl->failed;
}

bool HubSha256::finish (juce::uint8 (&digest)[digestSize])
{
    if (impl->failed || impl->finished)
        return false;

    impl->finished = true;
    unsigned int length = 0;

    if (EVP_DigestFinal_ex (impl->context, digest, &length) != 1 || length != digestSize)
    {
        impl->failed = true;
        return false;
    }

    return true;
}
