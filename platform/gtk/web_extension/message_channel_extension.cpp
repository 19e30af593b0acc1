// The web-process half of the "ipc" message channel. WebKit loads this library into every
// web process of a context whose extensions directory is the bundle's Contents/Resources.
//
// In every frame, as soon as the frame has a fresh window object, it defines
// `window.ipc` (read-only, not enumerable, frozen) whose `postMessage(text)` sends the text
// together with the URL of the frame that posted it to the UI process as the user message
// "ipc". The UI process cannot learn the frame from the message itself, so the URL is read
// here, from the engine, at the moment of sending. A text larger than the channel carries
// (message_limit.hpp) is not sent: postMessage gives back the refusal's text instead of
// undefined, so that the page's bridge can fail the call it belongs to.
//
// In every frame but the top one it also takes camera, microphone and screen capture away
// (getUserMedia and getDisplayMedia reject as a refused permission would): the UI process
// is not told which frame asks for them, so only the top frame may ask.
//
// This library runs inside the web process, which is not built with sanitizers; it is built
// without them.
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "message_limit.hpp"

namespace {

using korvandel::platform::gtk::message_limit;

constexpr const char* message_name = "ipc";
constexpr std::string_view answer_name = "ipc-answer";

// One per web process; owned by the extension object.
struct extension_state {
  WebKitWebExtension* extension = nullptr;
  // The window object generation of each frame: a postMessage function keeps working only
  // while its frame still shows the document it was defined for, so a function taken from
  // a frame that has since navigated cannot post under the new document's URL.
  std::map<std::uint64_t, std::uint64_t> generations;
  // The main world of each page's main frame, for the answers (referenced).
  std::map<std::uint64_t, JSCContext*> main_contexts;

  ~extension_state() {
    for (auto& [_, context] : main_contexts) g_object_unref(context);
  }
};

struct sender {
  extension_state* state;
  std::uint64_t page_id;
  std::uint64_t frame_id;
  std::uint64_t generation;
  WebKitFrame* frame;  // referenced
};

void free_sender(gpointer data) {
  auto* s = static_cast<sender*>(data);
  g_object_unref(s->frame);
  delete s;
}

// The length of a JavaScript string in UTF-16 code units, without converting it; 0 when it
// cannot be read.
double utf16_length(JSCValue* text) {
  JSCValue* length = jsc_value_object_get_property(text, "length");
  const double units = length && jsc_value_is_number(length) ? jsc_value_to_double(length) : 0;
  if (length) g_object_unref(length);
  return units;
}

// Called by the page with whatever it passed; only strings are sent. Gives back undefined,
// or the refusal's text for a string too large to send.
JSCValue* post_message(JSCValue* message, gpointer data) {
  auto* s = static_cast<sender*>(data);
  JSCContext* context = jsc_value_get_context(message);
  if (!jsc_value_is_string(message)) return jsc_value_new_undefined(context);
  auto current = s->state->generations.find(s->frame_id);
  if (current == s->state->generations.end() || current->second != s->generation) {
    return jsc_value_new_undefined(context);
  }
  WebKitWebPage* page = webkit_web_extension_get_page(s->state->extension, s->page_id);
  const char* uri = webkit_frame_get_uri(s->frame);
  if (!page || !uri || !*uri) return jsc_value_new_undefined(context);
  // Every code unit is at least one byte of UTF-8: a longer string is refused unconverted.
  const auto refused = [context] {
    return jsc_value_new_string(context, korvandel::platform::gtk::message_over_limit_text().c_str());
  };
  if (utf16_length(message) > static_cast<double>(message_limit)) return refused();
  // The text travels as bytes: a JavaScript string may hold NUL characters.
  GBytes* text = jsc_value_to_string_as_bytes(message);
  if (!text) return jsc_value_new_undefined(context);
  if (g_bytes_get_size(text) > message_limit) {
    g_bytes_unref(text);
    return refused();
  }
  GVariant* body = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, text, TRUE);
  g_bytes_unref(text);
  GVariant* parameters = g_variant_new("(@ays)", body, uri);
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(message_name, parameters), nullptr, nullptr,
                                       nullptr);
  return jsc_value_new_undefined(context);
}

// Replaces the capture functions of this frame's window before any of its scripts runs, so
// that it cannot keep the originals. A frame that can reach another frame's functions is of
// the same origin as that frame, and every frame but the top one gets the same treatment.
void deny_capture(JSCContext* context) {
  JSCValue* done = jsc_context_evaluate(
      context,
      "(function () {"
      "  if (typeof MediaDevices !== 'function') return;"
      "  const reject = Promise.reject.bind(Promise);"
      "  const Refusal = DOMException;"
      "  const message = 'The request is not allowed by the user agent or the platform in the current context, "
      "possibly because the user denied permission.';"
      "  for (const name of ['getUserMedia', 'getDisplayMedia']) {"
      "    if (!(name in MediaDevices.prototype)) continue;"
      "    Object.defineProperty(MediaDevices.prototype, name, {"
      "      value: { [name]() { return reject(new Refusal(message, 'NotAllowedError')); } }[name],"
      "      writable: false, enumerable: true, configurable: false"
      "    });"
      "  }"
      "})();",
      -1);
  if (done) g_object_unref(done);
  if (jsc_context_get_exception(context)) jsc_context_clear_exception(context);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer data) {
  auto* state = static_cast<extension_state*>(data);
  std::uint64_t frame_id = webkit_frame_get_id(frame);
  std::uint64_t generation = ++state->generations[frame_id];
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!context) return;
  auto* s = new sender{state, webkit_web_page_get_id(page), frame_id, generation, frame};
  g_object_ref(frame);
  JSCValue* post = jsc_value_new_function(context, "postMessage", G_CALLBACK(post_message), s, free_sender,
                                          JSC_TYPE_VALUE, 1, JSC_TYPE_VALUE);
  // The page's own scripts have not run yet, so Object is still the engine's.
  JSCValue* define = jsc_context_evaluate(context,
                                          "(function (post) {"
                                          "  Object.defineProperty(window, 'ipc', {"
                                          "    value: Object.freeze({ postMessage: post }),"
                                          "    writable: false, enumerable: false, configurable: false"
                                          "  });"
                                          "})",
                                          -1);
  if (define && jsc_value_is_function(define)) {
    JSCValue* done = jsc_value_function_call(define, JSC_TYPE_VALUE, post, G_TYPE_NONE);
    if (done) g_object_unref(done);
  }
  // A frame whose window already had `ipc` keeps it; nothing else to do on failure.
  if (JSCException* failure = jsc_context_get_exception(context)) {
    (void)failure;
    jsc_context_clear_exception(context);
  }
  if (define) g_object_unref(define);
  if (!webkit_frame_is_main_frame(frame)) {
    deny_capture(context);
  } else {
    JSCContext*& kept = state->main_contexts[webkit_web_page_get_id(page)];
    if (kept) g_object_unref(kept);
    kept = JSC_CONTEXT(g_object_ref(context));
  }
  g_object_unref(post);
  g_object_unref(context);
}

// An answer to a message: (callback id, JSON text ending in NUL). The main frame's
// window.__ORBEL_INTERNALS__.runCallback(id, value) is called with the parsed value, as the
// script "window.__ORBEL_INTERNALS__.runCallback(id, <JSON text>)" would be, without a new
// script to compile for every answer.
gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer data) {
  auto* state = static_cast<extension_state*>(data);
  const char* name = webkit_user_message_get_name(message);
  if (!name || std::string_view(name) != answer_name) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uay)"))) return TRUE;
  guint32 callback = 0;
  g_variant_get_child(parameters, 0, "u", &callback);
  GVariant* text = g_variant_get_child_value(parameters, 1);
  gsize length = 0;
  const auto* json = static_cast<const char*>(g_variant_get_fixed_array(text, &length, 1));
  const auto kept = state->main_contexts.find(webkit_web_page_get_id(page));
  JSCContext* context = kept != state->main_contexts.end() ? kept->second : nullptr;
  if (context && json && length > 0 && json[length - 1] == '\0') {
    JSCValue* value = jsc_value_new_from_json(context, json);
    JSCValue* global = jsc_context_get_global_object(context);
    JSCValue* internals = jsc_value_object_get_property(global, "__ORBEL_INTERNALS__");
    if (value && jsc_value_is_object(internals)) {
      JSCValue* done = jsc_value_object_invoke_method(internals, "runCallback", G_TYPE_UINT, callback, JSC_TYPE_VALUE,
                                                      value, G_TYPE_NONE);
      if (done) g_object_unref(done);
    }
    if (jsc_context_get_exception(context)) jsc_context_clear_exception(context);
    g_object_unref(internals);
    g_object_unref(global);
    if (value) g_object_unref(value);
  }
  g_variant_unref(text);
  return TRUE;
}

struct page_watch {
  extension_state* state;
  std::uint64_t page_id;
};

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer data) {
  auto* state = static_cast<extension_state*>(data);
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), state);
  // The page's main world is let go with the page.
  g_object_weak_ref(
      G_OBJECT(page),
      [](gpointer watch_data, GObject*) {
        std::unique_ptr<page_watch> watch(static_cast<page_watch*>(watch_data));
        auto& contexts = watch->state->main_contexts;
        if (auto found = contexts.find(watch->page_id); found != contexts.end()) {
          g_object_unref(found->second);
          contexts.erase(found);
        }
      },
      new page_watch{state, webkit_web_page_get_id(page)});
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  auto* state = new extension_state{extension, {}, {}};
  g_object_set_data_full(G_OBJECT(extension), "korvandel-message-channel", state,
                         [](gpointer data) { delete static_cast<extension_state*>(data); });
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   state);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), state);
}
