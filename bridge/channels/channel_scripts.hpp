#pragma once
// The scripts that deliver channel messages to the page's channel callback.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvandel::bridge::channels {

// Below these sizes a message travels inside the script; from them on it is queued and
// the page fetches it.
inline constexpr std::size_t inline_json_limit = 8192;   // bytes of JSON text
inline constexpr std::size_t inline_bytes_limit = 1024;  // raw bytes

// {message: the JSON value (read with JSON.parse), index}.
[[nodiscard]] std::string json_message_script(std::uint32_t channel_id, std::uint32_t index, std::string_view json);
// {message: an ArrayBuffer of the bytes, index}.
[[nodiscard]] std::string bytes_message_script(std::uint32_t channel_id, std::uint32_t index,
                                               const std::vector<std::uint8_t>& bytes);
// Fetches queued data `data_id` and hands the answer over as {message, index}; failures go
// to the console.
[[nodiscard]] std::string fetch_message_script(std::uint32_t channel_id, std::uint32_t index, std::uint32_t data_id);
// {end: true, index: the number of messages sent}.
[[nodiscard]] std::string end_script(std::uint32_t channel_id, std::uint32_t message_count);

// The page-side Channel class: script text that is one expression whose value is the class
// (it registers its callback through window.__ORBEL_INTERNALS__). The global API embeds it.
[[nodiscard]] std::string_view channel_class_script();

}  // namespace korvandel::bridge::channels
