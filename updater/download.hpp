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

// Downloads the record's archive and verifies it against the record's signature and
// public key; returns the bytes only when they verify and the signature, when it names the
// release's version, names the record's. Blocks the calling thread.
result<byte_buffer> download(const update& record, const chunk_callback& on_chunk,
                             const finished_callback& on_finished);

}  // namespace korvandel::updater
