#pragma once
// Fetching a release archive into memory and proving its signature before anything else
// may use it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "support/expected.hpp"
#include "updater/byte_buffer.hpp"
#include "updater/update.hpp"

namespace korvandel::updater {

// Called for each piece of the body with its length and the content length when known.
using chunk_callback = std::function<void(std::size_t, std::optional<std::uint64_t>)>;
// Called once when the whole body has arrived.
using finished_callback = std::function<void()>;

// The largest release archive a download takes. The archive is held in memory until it is
// installed; a release build's bundle is a few megabytes, so this is far beyond any real
// one, and it bounds what an update server can make the shell hold.
inline constexpr std::uint64_t max_archive_size = std::uint64_t{512} << 20;

// Downloads the record's archive and verifies it against the record's signature and
// public key; returns the bytes only when they verify and the signature, when it names the
// release's version, names the record's. An archive larger than `size_limit` is refused:
// by its Content-Length before the body is read, or as soon as the body grows past it.
// Blocks the calling thread.
result<byte_buffer> download(const update& record, const chunk_callback& on_chunk,
                             const finished_callback& on_finished, std::uint64_t size_limit = max_archive_size);

}  // namespace korvandel::updater
