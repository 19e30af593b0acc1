#include "updater/download.hpp"

#include <limits>

#include "updater/config.hpp"
#include "updater/http_client.hpp"
#include "updater/status_text.hpp"
#include "updater/verify.hpp"

namespace korvandel::updater {

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return std::nullopt;
  }
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t length = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (length > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    length = length * 10 + digit;
  }
  return length;
}

result<byte_buffer> download(const update& record, const chunk_callback& on_chunk,
                             const finished_callback& on_finished) {
  // The archive comes under the same rule as the endpoints that named it.
  auto secure = check_secure_transport(record.download_url, "update download URL",
                                       record.network.dangerous_insecure_transport_protocol);
  if (!secure) return forward_error(secure);

  header_list headers = record.network.headers;
  add_header_if_missing(headers, "Accept", "application/octet-stream");

  auto client = http_client::create(record.network, record.timeout, record.log);
  if (!client) return forward_error(client);

  byte_buffer archive;
  std::optional<std::uint64_t> content_length;
  auto head = client->get(
      record.download_url, headers,
      [&content_length](const response_head& h) {
        if (h.status < 200 || h.status > 299) return false;
        if (auto value = find_header(h.headers, "Content-Length")) content_length = parse_content_length(*value);
        return true;
      },
      [&](std::span<const std::uint8_t> data) {
        if (on_chunk) on_chunk(data.size(), content_length);
        archive.append(data);
      });
  if (!head) return fail(head.error().message);
  if (head->status < 200 || head->status > 299) {
    return fail("`Download request failed with status: " + status_text(head->status) + "`");
  }
  if (on_finished) on_finished();

  if (auto verified = verify_signature(archive, record.signature, record.pubkey); !verified) {
    return forward_error(verified);
  }
  return archive;
}

}  // namespace korvandel::updater
