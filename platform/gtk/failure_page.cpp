// The failure page: GTK widgets laid over a webview whose page cannot be shown, on the
// webview's background colour with text that reads on it, and a button that asks to try
// again. No web content runs in it.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/gtk/gtk_platform.hpp"

namespace korvandel::platform::gtk {
namespace {

// The two alphas multiply: a colour alpha of 255 with 0.6 gives 0.60, and 128 with 0.6 gives 0.30.
std::string css_colour(const rgba& c, double alpha = 1) {
  char text[64];
  std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.2f)", c.red, c.green, c.blue, alpha * (c.alpha / 255.0));
  return text;
}

// Light text on a dark background, dark text on a light one.
rgba text_colour_on(const rgba& background) {
  // The weights add up to 1, so the result stays within 0 to 255. Pure blue gives about 18 and
  // gets light text; pure green gives about 182 and gets dark text. The background's alpha plays
  // no part.
  const double luminance = 0.2126 * background.red + 0.7152 * background.green + 0.0722 * background.blue;
  return luminance < 140 ? rgba{242, 242, 242, 255} : rgba{28, 28, 28, 255};
}

std::string page_style(const rgba& background) {
  const rgba text = text_colour_on(background);
  // The alpha is forced to 255 so that a webview with a transparent background does not show
  // through the page.
  const rgba opaque{background.red, background.green, background.blue, 255};
  // The button swaps the two colours: it is filled with the text colour and its label is drawn in
  // the background colour. Its label rule wins over the general label rule because its selector is
  // more specific.
  return ".failure-page { background-color: " + css_colour(opaque) + "; }\n" +
         ".failure-page label { color: " + css_colour(text) + "; }\n" +
         ".failure-page .name { font-size: 11pt; font-weight: bold; letter-spacing: 1px; color: " +
         css_colour(text, 0.6) + "; }\n" +
         ".failure-page .heading { font-size: 20pt; font-weight: bold; }\n" +
         ".failure-page .message { font-size: 12pt; }\n" +
         ".failure-page .detail { font-size: 9pt; color: " + css_colour(text, 0.6) + "; }\n" +
         ".failure-page button { background-image: none; background-color: " + css_colour(text) +
         "; border: none; border-radius: 6px; box-shadow: none; padding: 8px 24px; }\n" +
         ".failure-page button label { color: " + css_colour(opaque) + "; font-size: 12pt; font-weight: bold; }\n" +
         ".failure-page button:hover { background-color: " + css_colour(text, 0.85) + "; }\n" +
         ".failure-page button:focus { outline-color: " + css_colour(text, 0.6) + "; }\n";
}

// A provider added to a style context styles that widget alone, not its children, so the whole
// tree is walked. Widgets added after this call would stay unstyled.
void style_tree(GtkWidget* widget, GtkCssProvider* provider) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_foreach(
        GTK_CONTAINER(widget), [](GtkWidget* child, gpointer p) { style_tree(child, GTK_CSS_PROVIDER(p)); }, provider);
  }
}

GtkWidget* text_line(const std::string& text, const char* style_class, int width_chars) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  // Wrapping alone does not limit the width a label asks for; this cap makes long text break into
  // lines.
  gtk_label_set_max_width_chars(GTK_LABEL(label), width_chars);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_label_set_selectable(GTK_LABEL(label), FALSE);
  gtk_style_context_add_class(gtk_widget_get_style_context(label), style_class);
  return label;
}

// Builds the whole page unattached; the caller must put it in a container, which then owns it. The
// slot's address goes to the click handler, so the slot must outlive the button. button_out is
// written only when the page has an action, so the caller sets it to null beforehand.
GtkWidget* make_page(const failure_page& page, const rgba& background, window_slot& slot, GCallback on_click,
                     GtkWidget** button_out) {
  // An event box paints the background and takes every input, so that none reaches the
  // webview below.
  GtkWidget* area = gtk_event_box_new();
  // Every selector in page_style() starts from this class, so without it none of the rules would
  // match.
  gtk_style_context_add_class(gtk_widget_get_style_context(area), "failure-page");
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
  gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_start(column, 32);
  gtk_widget_set_margin_end(column, 32);
  gtk_container_add(GTK_CONTAINER(area), column);

  gtk_box_pack_start(GTK_BOX(column), text_line(page.title, "name", 40), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), text_line(page.heading, "heading", 40), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), text_line(page.message, "message", 56), FALSE, FALSE, 0);
  // An empty detail gets no label at all, since even a blank one would take up a line and the
  // column's spacing.
  if (!page.detail.empty()) gtk_box_pack_start(GTK_BOX(column), text_line(page.detail, "detail", 70), FALSE, FALSE, 0);
  if (!page.action.empty()) {
    GtkWidget* button = gtk_button_new_with_label(page.action.c_str());
    gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_top(button, 10);
    gtk_widget_set_name(button, "try-again");
    g_signal_connect(button, "clicked", on_click, &slot);
    gtk_box_pack_start(GTK_BOX(column), button, FALSE, FALSE, 0);
    *button_out = button;
  }

  object_ptr<GtkCssProvider> provider(gtk_css_provider_new());
  const std::string css = page_style(background);
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), static_cast<gssize>(css.size()), nullptr);
  // This comes after all children are packed, so that the walk reaches them. Each style context
  // holds its own reference to the provider, which may therefore be released here on return.
  style_tree(area, provider.get());
  return area;
}

}  // namespace

// Only reports the click, under the webview's label rather than the window's. The page stays up
// until show_failure_page() replaces or removes it.
void gtk_platform::on_try_again(GtkButton*, gpointer data) {
  auto* slot = static_cast<window_slot*>(data);
  slot->owner->emit({loop_event::kind::retry_requested, slot->webview_label});
}

// With a page, this replaces whatever page is up; without one, it takes the page down and uncovers
// the webview. The colours are worked out when a page is built, so a page kept because it is equal
// also keeps its old colours.
result<void> gtk_platform::show_failure_page(const std::string& label, const std::optional<failure_page>& page) {
  window_slot* slot = find_webview_slot(label);
  if (!slot || !slot->overlay) return fail("webview not found");
  // The same page again (another try that failed alike) stays as it is, without a flicker.
  if (page && slot->failure && slot->failure_shown == *page) return {};
  // Removal stores an empty page here. The comparison above also requires a live widget, so that
  // empty value is never taken for a page on display.
  slot->failure_shown = page.value_or(failure_page{});
  if (slot->failure) {
    // Destroying the widget also takes it out of the overlay. The pointer must be cleared with it,
    // because later calls read it to tell whether a page is up.
    gtk_widget_destroy(slot->failure);
    slot->failure = nullptr;
  }
  if (!page) {
    // Focus returns to the webview only in the active window. This happens even if no page was up.
    if (gtk_window_is_active(slot->window)) gtk_widget_grab_focus(GTK_WIDGET(slot->webview));
    return {};
  }
  GtkWidget* button = nullptr;
  GdkRGBA shown{};
  webkit_web_view_get_background_color(slot->webview, &shown);
  // Maps 0 to 1 onto 0 to 255, where adding 0.5 before the cut rounds to the nearest: 0.5 becomes
  // 128 and 1 becomes 255.
  const auto channel = [](double v) { return static_cast<std::uint8_t>(v * 255 + 0.5); };
  const rgba background{channel(shown.red), channel(shown.green), channel(shown.blue), channel(shown.alpha)};
  slot->failure = make_page(*page, background, *slot,
                            G_CALLBACK(on_try_again), &button);
  // The overlay takes ownership of the page, and the slot keeps only a plain pointer to it.
  gtk_overlay_add_overlay(GTK_OVERLAY(slot->overlay), slot->failure);
  // GTK 3 widgets start hidden, so the page and its children must be shown before the button can
  // take the focus.
  gtk_widget_show_all(slot->failure);
  // The button takes the keyboard focus: Enter or Space tries again.
  if (button) gtk_widget_grab_focus(button);
  return {};
}

}  // namespace korvandel::platform::gtk
