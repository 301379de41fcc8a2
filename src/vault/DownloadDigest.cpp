/*
 * Owns a fixed pool of blocks and a worker thread that hashes them. The owner takes a free block,
 * fills it and submits it. The worker pops the queue in FIFO order, hashes outside the lock, and
 * puts the block back on the free list. restart and finish wait until the queue is empty and
 * nothing is mid-hash before touching sha. If the thread cannot start, submit hashes on the
 * caller's thread instead.
 */
#include "vault/DownloadDigest.h"

#include "platform/HubSha256.h"

#include <system_error>

DownloadDigest::DownloadDigest (size_t blockBytes, int numBlocks)
    : blockSize (juce::jmax ((size_t) 1, blockBytes)), sha (std::make_unique<HubSha256>())
{
    // At least two blocks, so one can be filled while another is hashed.
    for (int i = 0; i < juce::jmax (2, numBlocks); ++i)
    {
        storage.push_back (std::make_unique<char[]> (blockSize));
        freeBlocks.push_back (storage.back().get());
    }

    try
    {
        worker = std::thread ([this] { hashBlocks(); });
    }
    catch (const std::system_error&)
    {
        // No thread to be had: submit() then hashes on the owner's thread.
    }
}

DownloadDigest::~DownloadDigest()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        quitting = true;
    }

    changed.notify_all();

    if (worker.joinable())
        worker.join();
}

void DownloadDigest::hashBlocks()
{
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        // The worker returns only when quitting and the queue is empty, so the destructor's join
        // waits for every queued block to be hashed.
        changed.wait (guard, [this] { return quitting || ! queued.empty(); });

        if (queued.empty())
            return;

        const auto [block, size] = queued.front();
        queued.pop_front();
        // Set while the lock is released, so waitUntilIdle also waits for a block already popped
        // but not yet hashed.
        hashing = true;
        guard.unlock();

        sha->update (block, size);

        guard.lock();
        hashing = false;
        freeBlocks.push_back (block);
        changed.notify_all();
    }
}

void DownloadDigest::waitUntilIdle (std::unique_lock<std::mutex>& guard)
{
    changed.wait (guard, [this] { return queued.empty() && ! hashing; });
}

char* DownloadDigest::takeBlock()
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard, [this] { return ! freeBlocks.empty(); });

    auto* block = freeBlocks.back();
    freeBlocks.pop_back();
    return block;
}

void DownloadDigest::submit (char* block, size_t size)
{
    if (! worker.joinable())
    {
        sha->update (block, size);
        release (block);
        return;
    }

    {
        const std::lock_guard<std::mutex> guard (lock);
        queued.emplace_back (block, size);
    }

    changed.notify_all();
}

void DownloadDigest::release (char* block)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        freeBlocks.push_back (block);
    }

    changed.notify_all();
}

void DownloadDigest::restart()
{
    std::unique_lock<std::mutex> guard (lock);
    waitUntilIdle (guard);
    // Replaced only when idle, so the worker never uses a freed hasher.
    sha = std::make_unique<HubSha256>();
}

juce::String DownloadDigest::finish()
{
    std::unique_lock<std::mutex> guard (lock);
    waitUntilIdle (guard);

    juce::uint8 digest[HubSha256::digestSize];

    if (! sha->finish (digest))
        return {};

    return juce::String::toHexString (digest, (int) sizeof (digest), 0).toLowerCase();
}
