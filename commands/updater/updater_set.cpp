/*
 * Lets a page check for an update, download it and install it in separate calls, or do the last
 * two in one. `check` stores the update it finds and returns an id; `download` takes that id and
 * stores the bytes under a second one; `install` needs both. The ids live in the calling webview's
 * resource table, so the steps must come from the same webview. Errors from any step go back as
 * the command's error.
 */
#include "commands/updater/updater_set.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/managed_state.hpp"
#include "app/resource_table.hpp"
#include "bridge/args/arguments.hpp"
#include "bridge/channels/channel.hpp"
#include "commands/updater/command_list.hpp"
#include "support/url.hpp"
#include "updater/app_updater.hpp"
#include "updater/byte_buffer.hpp"
#include "updater/check.hpp"
#include "updater/config.hpp"
#include "updater/download.hpp"
#include "updater/install.hpp"

namespace korvandel::commands::updater {
namespace {

namespace upd = ::korvandel::updater;
namespace args = bridge::args;
using json = nlohmann::json;

// The update a check found, and the verified archive of a download, as the page holds them
// (in the resource table of the webview that asked).
struct update_resource : app::resource {
  explicit update_resource(upd::update r) : record(std::move(r)) {}
  // Stays as the check produced it: downloads apply a page's options to a copy.
  upd::update record;
};
struct bytes_resource : app::resource {
  explicit bytes_resource(upd::byte_buffer b) : bytes(std::move(b)) {}
  upd::byte_buffer bytes;
};

// Returns shared ownership, so a resource stays alive for the rest of the command even if the page
// closes its id meanwhile.
template <class T>
result<std::shared_ptr<T>> held(const app::call& call, app::resource_id id) {
  if (auto found = call.app.resources().webview(call.webview_label).get<T>(id)) return found;
  return fail("The resource id " + std::to_string(id) + " is invalid.");
}

result<app::resource_id> hold(const app::call& call, std::shared_ptr<app::resource> item) {
  return call.app.resources().webview(call.webview_label).insert(std::move(item));
}

// Request headers as the page sends them: a list of [name, value] pairs (or an object).
result<upd::header_list> to_headers(const json& value) {
  upd::header_list headers;
  if (value.is_object()) {
    for (const auto& [name, item] : value.items()) {
      if (!item.is_string()) return fail(args::invalid_type(item, "a header value string"));
      headers.emplace_back(name, item.get<std::string>());
    }
    return headers;
  }
  if (!value.is_array()) return fail(args::invalid_type(value, "a list of [name, value] pairs"));
  for (const auto& pair : value) {
    // The order of the tests matters: indexing a constant JSON array past its end is undefined, so
    // the size must be known before `pair[0]` and `pair[1]` are read.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return fail(args::invalid_type(pair, "a [name, value] pair of strings"));
    }
    headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return headers;
}

// Fails in two ways: the value is not a string, or the string does not parse as a URL.
result<url::url> to_url(const json& value) {
  auto text = args::to_string(value);
  if (!text) return forward_error(text);
  return url::parse(*text);
}

// The request options a page may pass: `headers`, and `timeout` in milliseconds.
struct request_options {
  std::optional<upd::header_list> headers;
  std::optional<std::chrono::milliseconds> timeout;
};

result<request_options> read_request_options(const app::call& call) {
  request_options out;
  auto headers = args::optional<upd::header_list>(call, "headers", to_headers);
  if (!headers) return forward_error(headers);
  // The outer layer carries an argument error, the inner one says whether the page passed the
  // argument at all. A missing list therefore stays unset rather than becoming an empty one.
  out.headers = std::move(*headers);
  auto timeout = args::optional<std::uint64_t>(call, "timeout", args::to_u64);
  if (!timeout) return forward_error(timeout);
  if (*timeout) out.timeout = std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(**timeout));
  return out;
}

// A page's headers replace the update's headers of the same name.
void apply(const request_options& options, upd::update& record) {
  if (options.headers) {
    // All erasing comes before any appending. In a single loop, a page that sends the same name
    // twice would have its second header erase its first; this way both are kept.
    for (const auto& header : *options.headers) {
      const auto& name = header.first;
      std::erase_if(record.network.headers, [&](const auto& h) { return upd::header_name_equals(h.first, name); });
    }
    for (const auto& header : *options.headers) record.network.headers.push_back(header);
  }
  // Without a timeout from the page, the one in the record stays in force.
  if (options.timeout) record.timeout = options.timeout;
}

// A missing date or missing notes appear as null, so the object has the same six keys for every
// update.
json describe(app::resource_id rid, const upd::update& record) {
  return {{"rid", rid},
          {"currentVersion", record.current_version},
          {"version", record.version},
          {"date", record.date ? json(record.date->to_string()) : json(nullptr)},
          {"body", record.notes ? json(*record.notes) : json(nullptr)},
          {"rawJson", record.raw_json}};
}

// Reads all arguments before it builds the updater, so a malformed one fails before any check
// starts. The reply is null when there is no update, otherwise the description with the new id.
result<app::reply> check(const app::call& call, const upd::stand_ins& stand_ins) {
  auto request = read_request_options(call);
  if (!request) return forward_error(request);
  auto proxy = args::optional<url::url>(call, "proxy", to_url);
  if (!proxy) return forward_error(proxy);
  auto target = args::optional<std::string>(call, "target", args::to_string);
  if (!target) return forward_error(target);

  upd::updater_options options;
  // Has to come before the page's values are written. The assignments below overwrite timeout,
  // proxy and target even when the page passed none, but headers only when it did.
  upd::apply(stand_ins, options);
  if (request->headers) options.headers = std::move(*request->headers);
  options.timeout = request->timeout;
  options.proxy = std::move(*proxy);
  options.target = std::move(*target);
  auto obtained = upd::updater_for(call.app, std::move(options));
  if (!obtained) return forward_error(obtained);
  auto checked = upd::check(*obtained);
  if (!checked) return forward_error(checked);
  // An empty optional inside a successful result means that no update was found, which is not an
  // error.
  if (!*checked) return app::reply(json(nullptr));

  // Shared rather than moved into the table, because the record is still read for the reply after
  // `hold`.
  auto item = std::make_shared<update_resource>(std::move(**checked));
  auto rid = hold(call, item);
  if (!rid) return forward_error(rid);
  return app::reply(describe(*rid, item->record));
}

// Downloads the update named by `rid`, reporting on the `onEvent` channel:
// {event: "Started", data: {contentLength}} once, {event: "Progress", data: {chunkLength}}
// per chunk, {event: "Finished"} when the body is complete. The bytes verify or nothing is
// returned.
result<std::pair<std::shared_ptr<update_resource>, upd::byte_buffer>> download_update(const app::call& call) {
  auto channel = bridge::channels::channel_argument(call, "onEvent", call.app.managed().get<bridge::channels::data_queue>());
  if (!channel) return forward_error(channel);
  auto rid = args::required<std::uint32_t>(call, "rid", args::to_u32);
  if (!rid) return forward_error(rid);
  auto request = read_request_options(call);
  if (!request) return forward_error(request);
  auto item = held<update_resource>(call, *rid);
  if (!item) return forward_error(item);

  // A copy, so that the page's headers and timeout affect this download only; the stored record is
  // what a later download or `install` sees.
  upd::update record = (*item)->record;
  apply(*request, record);
  // Shared by both callbacks so that "Started" goes out once and ahead of the other events. The
  // first chunk normally sends it, with the length if known; a body that finishes without any
  // chunk gets it from the finish callback, with a null length.
  bool started = false;
  // The result of sending is dropped here and in the callbacks below, so a failed report does not
  // end the download.
  auto start = [&](std::optional<std::uint64_t> length) {
    if (started) return;
    started = true;
    (void)channel->send({{"event", "Started"}, {"data", {{"contentLength", length ? json(*length) : json(nullptr)}}}});
  };
  auto bytes = upd::download(
      record,
      [&](std::size_t chunk, std::optional<std::uint64_t> length) {
        start(length);
        (void)channel->send({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
      },
      [&] {
        start(std::nullopt);
        (void)channel->send({{"event", "Finished"}});
      });
  // Events may already have reached the page when this fails, so the command's reply, not the
  // events, tells whether the download succeeded.
  if (!bytes) return forward_error(bytes);
  // The stored update travels with the bytes, which spares `download_and_install` a second lookup.
  return std::make_pair(std::move(*item), std::move(*bytes));
}

// Replies with the bare id of the bytes. The update keeps its own id, as `install` will need both.
result<app::reply> download(const app::call& call) {
  auto downloaded = download_update(call);
  if (!downloaded) return forward_error(downloaded);
  auto rid = hold(call, std::make_shared<bytes_resource>(std::move(downloaded->second)));
  if (!rid) return forward_error(rid);
  return app::reply(json(*rid));
}

// Looks up both resources before it starts installing, so an unknown id changes nothing. Neither
// id is removed afterwards; the page closes them itself.
result<app::reply> install(const app::call& call) {
  auto update_rid = args::required<std::uint32_t>(call, "updateRid", args::to_u32);
  if (!update_rid) return forward_error(update_rid);
  auto bytes_rid = args::required<std::uint32_t>(call, "bytesRid", args::to_u32);
  if (!bytes_rid) return forward_error(bytes_rid);
  auto item = held<update_resource>(call, *update_rid);
  if (!item) return forward_error(item);
  auto archive = held<bytes_resource>(call, *bytes_rid);
  if (!archive) return forward_error(archive);
  auto installed = upd::install((*item)->record, (*archive)->bytes.bytes(), upd::privileged_runner_for(call.app));
  if (!installed) return forward_error(installed);
  return app::reply(json(nullptr));
}

// The bytes never enter the resource table: they live in `downloaded` until the installation has
// returned, and are released on success and failure alike.
result<app::reply> download_and_install(const app::call& call) {
  auto downloaded = download_update(call);
  if (!downloaded) return forward_error(downloaded);
  auto installed =
      upd::install(downloaded->first->record, downloaded->second.bytes(), upd::privileged_runner_for(call.app));
  if (!installed) return forward_error(installed);
  return app::reply(json(nullptr));
}

}  // namespace

app::command_set command_set(upd::stand_ins stand_ins) {
  app::command_set set;
  set.name = std::string(name);
  // Initialisation reads the configuration object: the reader's errors, and "The configured
  // updater endpoint must use a secure protocol like `https`." for an endpoint that is not.
  set.setup = [](app::app_handle&, const json& configuration) -> result<void> {
    // The configuration that was read is discarded; the call serves only to make a bad one fail
    // during setup.
    auto read = upd::read_config(configuration);
    if (!read) return forward_error(read);
    return {};
  };
  // The `check` closure takes over `stand_ins` by move and hands the same values to each call, so
  // the parameter must not be read after this point.
  set.commands = {
      {"check", app::execution::asynchronous,
       [stand_ins = std::move(stand_ins)](const app::call& call) { return check(call, stand_ins); }},
      {"download", app::execution::asynchronous, download},
      {"install", app::execution::asynchronous, install},
      {"download_and_install", app::execution::asynchronous, download_and_install},
  };
  return set;
}

}  // namespace korvandel::commands::updater
