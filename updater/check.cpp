/*
 * Asks the endpoints one after another for a release manifest and turns the first one it can read
 * into an update record. check() fills in each URL, and ask_endpoint() sorts the outcome into
 * trying the next endpoint, no update, or a manifest; a failed result from it ends the check at
 * once. select_platform() then picks the download entry for this platform. An error remembered
 * from one endpoint is reported only if no later one answers with a manifest or 204.
 */
#include "updater/check.hpp"

#include <utility>

#include "support/json_depth.hpp"
#include "updater/http_client.hpp"
#include "updater/manifest.hpp"

namespace korvandel::updater {

namespace {

// The search resumes after the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty, since an empty string matches at every position and
// the loop might not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

bool successful(long status) { return status >= 200 && status <= 299; }

// Quotes and backslashes inside a key are escaped, so the keys a and b" give ["a", "b\""].
std::string debug_list(const std::vector<std::string>& keys) {
  std::string text = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i) text += ", ";
    text += '"';
    for (char c : keys[i]) {
      if (c == '"' || c == '\\') text += '\\';
      text += c;
    }
    text += '"';
  }
  return text + "]";
}

}  // namespace

result<platform_entry> select_platform(const updater& u, const manifest& release) {
  auto search = [&](const std::string& key) {
    log(u.log, log_level::debug, "Searching for updater target '" + key + "' in release data");
    return release.find(key);
  };
  if (u.target) {
    if (const auto* entry = search(*u.target)) return *entry;
    return fail("the platform `" + *u.target + "` was not found in the response `platforms` object");
  }
  const auto keys = platform_keys(u);
  for (const auto& key : keys) {
    if (const auto* entry = search(key)) return *entry;
  }
  return fail("None of the fallback platforms `" + debug_list(keys) +
              "` were found in the response `platforms` object");
}

namespace {

// One request to one endpoint, and what it means for the check.
struct endpoint_answer {
  // Starts as `next`, so returning an untouched answer sends check() on to the following endpoint.
  enum kind { next, no_update, manifest_found } what = next;
  std::optional<error> error_to_remember;  // for `next`: replaces the last error when set
  std::optional<manifest> release;
  nlohmann::json raw;
};

// A failed result stops the whole check: no client, an oversized answer, a success whose body
// broke off, or text that is not acceptable JSON. Other request failures, non-success statuses and
// JSON that is no manifest come back as `next`, so that another endpoint can still serve the
// check.
result<endpoint_answer> ask_endpoint(const updater& u, const url::url& target, const header_list& headers) {
  auto client = http_client::create(u.network, u.timeout, u.log);
  if (!client) return forward_error(client);

  std::string body;
  bool too_large = false;
  auto head = client->get(
      target, headers,
      [&too_large](const response_head& h) {
        if (!successful(h.status)) return false;
        const auto length = find_header(h.headers, "Content-Length");
        const auto size = length ? parse_content_length(*length) : std::nullopt;
        // A missing or unreadable length leaves this false, so the body callback has to count for
        // itself.
        too_large = size && *size > max_response_size;
        return !too_large;
      },
      [&body, &too_large](std::span<const std::uint8_t> data) {
        // The subtraction cannot wrap, because a piece that would take the body past the limit is
        // never appended. A body of exactly 4194304 bytes passes; one byte more is refused.
        too_large = data.size() > max_response_size - body.size();
        if (!too_large) body.append(reinterpret_cast<const char*>(data.data()), data.size());
        return !too_large;
      });
  // Tested before `head`, so that a transfer stopped by the callbacks is reported as too large and
  // not taken for an ordinary request failure, which would move on to the next endpoint.
  if (too_large) return fail("the update response is larger than " + std::to_string(max_response_size) + " bytes");

  endpoint_answer answer;
  if (!head) {
    const auto& failure = head.error();
    if (failure.stage == failure_stage::body && successful(failure.status)) return fail(failure.message);
    if (failure.stage == failure_stage::body) {
      log(u.log, log_level::error, "update endpoint did not respond with a successful status code");
      return answer;
    }
    log(u.log, log_level::error, "failed to check for updates: " + failure.message);
    answer.error_to_remember = error(failure.message);
    return answer;
  }
  if (!successful(head->status)) {
    log(u.log, log_level::error, "update endpoint did not respond with a successful status code");
    return answer;
  }
  // Has to come before parsing: a 204 carries no body, and empty text is not valid JSON.
  if (head->status == 204) {
    log(u.log, log_level::debug, "update endpoint returned 204 No Content");
    answer.what = endpoint_answer::no_update;
    return answer;
  }

  auto parsed = parse_response(body);
  if (!parsed) return forward_error(parsed);
  log(u.log, log_level::debug, "update response: " + parsed->dump());

  auto release = read_manifest(*parsed);
  if (!release) {
    log(u.log, log_level::error, "failed to deserialize update response: " + release.error().message);
    answer.error_to_remember = std::move(release).error();
    return answer;
  }
  log(u.log, log_level::debug, "parsed release response " + release->describe());
  answer.what = endpoint_answer::manifest_found;
  answer.release = std::move(*release);
  answer.raw = std::move(*parsed);
  return answer;
}

}  // namespace

result<nlohmann::json> parse_response(std::string_view body) {
  if (json_depth::nesting(body, max_response_depth) > max_response_depth) {
    return fail("the update response nests deeper than " + std::to_string(max_response_depth) + " levels");
  }
  try {
    return nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

std::string encode_version(std::string_view version) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : version) {
    // char may be signed; without the cast, bytes from 0x80 up could turn negative and the shift
    // below would index outside `hex`. As an example of the result, 1.2.0+5 becomes 1.2.0%2B5.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '+') {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

// Both spellings are handled because a serialised URL may hold braces percent-encoded in one part
// and literal in another. Only the version arrives encoded; the other values go in as they are
// given.
std::string substitute_placeholders(std::string text, std::string_view encoded_version, std::string_view target,
                                    std::string_view arch, std::string_view bundle_type) {
  replace_all(text, "%7B%7Bcurrent_version%7D%7D", encoded_version);
  replace_all(text, "%7B%7Btarget%7D%7D", target);
  replace_all(text, "%7B%7Barch%7D%7D", arch);
  replace_all(text, "%7B%7Bbundle_type%7D%7D", bundle_type);
  replace_all(text, "{{current_version}}", encoded_version);
  replace_all(text, "{{target}}", target);
  replace_all(text, "{{arch}}", arch);
  replace_all(text, "{{bundle_type}}", bundle_type);
  return text;
}

// The more specific key comes first, as select_platform() takes the first match: linux, x86_64 and
// deb give linux-x86_64-deb, then linux-x86_64.
std::vector<std::string> platform_keys(const updater& u) {
  return {u.os_name + "-" + u.arch + "-" + u.bundle_type, u.os_name + "-" + u.arch};
}

result<std::optional<update>> check(const updater& u) {
  header_list headers = u.network.headers;
  add_header_if_missing(headers, "Accept", "application/json");
  // Without an override this is the bare OS name, not one of platform_keys(). It fills {{target}}
  // and is what the record keeps, whichever key the manifest entry was found under.
  const std::string target = u.target.value_or(u.os_name);
  const std::string encoded_version = encode_version(u.current_version.to_string());

  std::optional<error> last_error;
  std::optional<manifest> release;
  nlohmann::json raw;
  for (const auto& endpoint : u.endpoints) {
    auto request_url =
        url::parse(substitute_placeholders(endpoint.href(), encoded_version, target, u.arch, u.bundle_type));
    // A URL that no longer parses once filled in ends the check; later endpoints are not tried.
    if (!request_url) return forward_error(request_url);
    log(u.log, log_level::debug, "checking for updates " + request_url->href());

    auto answer = ask_endpoint(u, *request_url, headers);
    if (!answer) return forward_error(answer);
    if (answer->what == endpoint_answer::no_update) return std::optional<update>();
    if (answer->what == endpoint_answer::manifest_found) {
      // Forgets what earlier endpoints reported; otherwise the test after the loop would fail a
      // check that has found its manifest.
      last_error.reset();
      release = std::move(answer->release);
      raw = std::move(answer->raw);
      break;
    }
    if (answer->error_to_remember) last_error = std::move(answer->error_to_remember);
  }
  if (last_error) return unexpected(std::move(*last_error));
  // Reached when there were no endpoints, or when they all gave non-success statuses, which leave
  // no error to remember.
  if (!release) return fail("Could not fetch a valid release JSON from the remote");

  const bool newer = release->version > u.current_version;
  // Looked up even when the release is not newer, so a manifest without this platform is an error
  // and not a quiet "no update".
  auto entry = select_platform(u, *release);
  if (!entry) return forward_error(entry);
  if (!newer) return std::optional<update>();

  update record;
  record.version = release->version.to_string();
  record.current_version = u.current_version.to_string();
  record.notes = release->notes;
  record.date = release->pub_date;
  record.target = target;
  record.download_url = std::move(entry->url);
  record.signature = std::move(entry->signature);
  record.raw_json = std::move(raw);
  // The record carries its own settings because download() takes the network options, key and
  // signature from it, not from the updater.
  record.network = u.network;
  record.pubkey = u.pubkey;
  record.bundle_path = u.bundle_path;
  record.executable_path = u.executable_path;
  record.on_main_thread = u.on_main_thread;
  record.log = u.log;
  return std::optional<update>(std::move(record));
}

}  // namespace korvandel::updater
