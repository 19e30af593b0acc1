// The GTK layer's menu bar and About dialog on a real display: what a window draws (read
// from its widgets in the process, on the main thread), clicked with xdotool, and the
// dialog's fields as GTK holds them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "layer_test_support.hpp"
#include "menu_test_support.hpp"
#include "platform/platform.hpp"
#include "x_watch.hpp"

namespace korvandel::platform {
namespace {

using namespace menu_test;
using layer_test::page_messages;
using layer_test::test_window;
using layer_test::x_wait_popup;
using layer_test::x_window;

// ---- what the bar draws (main thread) ----

// The action of the item with that text, anywhere in `model` ("app.name").
std::string action_of(GMenuModel* model, const std::string& text) {
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
    gchar *label = nullptr, *action = nullptr;
    g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
    g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
    std::string found = label && action && text == label ? action : "";
    g_free(label);
    g_free(action);
    for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
      if (GMenuModel* inner = found.empty() ? g_menu_model_get_item_link(model, i, link) : nullptr) {
        found = action_of(inner, text);
        g_object_unref(inner);
      }
    }
    if (!found.empty()) return found;
  }
  return "";
}

// A menu item as a window's bar draws it (the bar's titles and the items of their
// submenus, depth first).
struct drawn_item {
  std::string label;
  bool sensitive = true, checked = false, icon = false;
  friend bool operator==(const drawn_item&, const drawn_item&) = default;
};

std::ostream& operator<<(std::ostream& out, const drawn_item& i) {
  return out << "{" << i.label << (i.sensitive ? "" : " insensitive") << (i.checked ? " checked" : "")
             << (i.icon ? " icon" : "") << "}";
}

// The text and the icon shown inside a menu item.
void read_content(GtkWidget* widget, gpointer item_data) {
  auto& item = *static_cast<drawn_item*>(item_data);
  if (GTK_IS_LABEL(widget) && item.label.empty()) item.label = gtk_label_get_text(GTK_LABEL(widget));
  if (GTK_IS_IMAGE(widget) && gtk_widget_get_visible(widget) &&
      gtk_image_get_storage_type(GTK_IMAGE(widget)) == GTK_IMAGE_GICON) {
    item.icon = true;
  }
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), read_content, item_data);
}

void collect_items(GtkWidget* shell, std::vector<drawn_item>& out) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* c = children; c; c = c->next) {
    if (!GTK_IS_MENU_ITEM(c->data) || GTK_IS_SEPARATOR_MENU_ITEM(c->data)) continue;
    drawn_item item;
    item.sensitive = gtk_widget_get_sensitive(GTK_WIDGET(c->data));
    if (GTK_IS_CHECK_MENU_ITEM(c->data)) item.checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(c->data));
    if (GtkWidget* content = gtk_bin_get_child(GTK_BIN(c->data))) read_content(content, &item);
    out.push_back(item);
    if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(c->data))) collect_items(sub, out);
  }
  g_list_free(children);
}

void find_bar(GtkWidget* widget, gpointer bar) {
  if (GTK_IS_MENU_BAR(widget))
    *static_cast<GtkWidget**>(bar) = widget;
  else if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), find_bar, bar);
}

// The items of the bar that the window titled `title` draws.
std::vector<drawn_item> drawn_bar(const std::string& title) {
  std::vector<drawn_item> items;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    const char* t = gtk_window_get_title(GTK_WINDOW(w->data));
    GtkWidget* bar = nullptr;
    if (t && title == t) find_bar(GTK_WIDGET(w->data), &bar);
    if (bar) collect_items(bar, items);
  }
  g_list_free(windows);
  return items;
}

// The state of the menu bar's check item with that text: its action's, and the check
// that the window titled `title` draws. Absent when either is not there.
struct check_state {
  bool action = false, drawn = false;
};

std::optional<check_state> check_of(const std::string& title, const std::string& text) {
  GtkApplication* app = application();
  if (!app || !gtk_application_get_menubar(app)) return std::nullopt;
  std::string action = action_of(gtk_application_get_menubar(app), text);
  if (action.rfind("app.", 0) != 0) return std::nullopt;
  GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(app), action.c_str() + 4);
  if (!state) return std::nullopt;
  check_state s{g_variant_get_boolean(state) != FALSE};
  g_variant_unref(state);
  for (const auto& item : drawn_bar(title)) {
    if (item.label == text) {
      s.drawn = item.checked;
      return s;
    }
  }
  return std::nullopt;
}

// ---- the shown menu bar ----

TEST(Menus, AShownBarIsDrawnAboveTheWebviewAndClicked) {
  driven_loop loop(KORVANDEL_TEST_RESOURCES_DIR);
  page_messages page;
  application_menu menu;
  std::atomic<bool> answer = false;
  // The shell's answer to a click on the check item, from inside its activation.
  loop.on_event = [&](const loop_event& e) {
    if (e.type != loop_event::kind::menu_activated || e.label != "check" || !answer) return;
    auto& checked = menu.submenus[0].children[0].checked;
    checked = !*checked;
    EXPECT_TRUE(loop.p->set_application_menu(menu));
  };
  loop.run([&] {
    auto& p = *loop.p;
    auto open = [&](const std::string& label, position where) {
      window_description w = test_window(label);
      w.initial_position = where;
      ASSERT_TRUE(loop.main([&] { return p.create_window(w); }));
      webview_description v;
      v.label = label + "-view";
      v.window_label = label;
      v.url = "korvtest://page/";
      v.schemes.push_back(
          {"korvtest", layer_test::serve_page("<!doctype html><script>window.ipc.postMessage('ready')</script>")});
      v.on_message = page.handler();
      ASSERT_TRUE(loop.main([&] { return p.create_webview(v); }));
    };
    // The webview keeps the size its window was given, below the bar; the window's content
    // area holds both.
    auto laid_out = [&](const std::string& label, int bar_height) {
      return eventually(loop, [&] {
        auto s = p.query_window(label);
        auto v = p.query_webview(label + "-view");
        return s && v && v->position == position{0, double(bar_height)} && v->size == size{400, 300} &&
               s->inner_size == size{400, 300.0 + bar_height};
      });
    };
    open("bar", {40, 50});
    const std::string id = x_window(title_prefix + "bar");
    ASSERT_TRUE(page.wait("ready"));

    menu_item check = item("check");
    check.checked = true;
    menu_item more = item("more");
    more.icon = menu_icon{rgba_image{2, 1, std::vector<std::uint8_t>(8, 200)}, {}};
    menu_item idle = item("idle");
    idle.enabled = false;
    menu_item deeper = submenu("Deeper", {item("deep")});
    deeper.icon = menu_icon{std::nullopt, "document-open"};
    menu_item with_icon = submenu("More", {more, idle, deeper});
    with_icon.icon = deeper.icon;
    menu_item off = submenu("Off", {item("off")});
    off.enabled = false;
    menu = bar({submenu("Actions", {check}), with_icon, off}, true);
    ASSERT_TRUE(loop.main([&] { return p.set_application_menu(menu); }));
    int bar_height = 0;
    ASSERT_TRUE(eventually(loop, [&] {
      auto v = p.query_webview("bar-view");
      bar_height = v ? int(v->position.y) : 0;
      return bar_height > 0;
    }));
    ASSERT_TRUE(laid_out("bar", bar_height));
    EXPECT_EQ(layer_test::x_geometry_of(id).height, 300 + bar_height);
    // Icons beside the texts; disabled items and submenus insensitive.
    const std::vector<drawn_item> drawn = {
        {"Actions", true, false, false},   {"Item check", true, true, false},  {"More", true, false, true},
        {"Item more", true, false, true},  {"Item idle", false, false, false}, {"Deeper", true, false, true},
        {"Item deep", true, false, false}, {"Off", false, false, false},       {"Item off", true, false, false}};
    EXPECT_EQ(loop.main([] { return drawn_bar(title_prefix + "bar"); }), drawn);
    auto state = loop.main([] { return check_of(title_prefix + "bar", "Item check"); });
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->action);
    EXPECT_TRUE(state->drawn);

    // A click on the submenu's title opens it below the bar; a click on its item activates
    // it. Activating leaves the state as it was; the second time the shell answers by
    // installing the menu with the new state.
    for (bool answered : {false, true}) {
      loop.forget();
      answer = answered;
      click(40 + 15, 50 + bar_height / 2);
      auto opened = x_wait_popup([&](const x_rect& r) { return r.y >= 50 + bar_height - 2 && r.x < 40 + 60; });
      ASSERT_TRUE(opened);
      click_center(*opened);
      ASSERT_TRUE(loop.wait_for(loop_event::kind::menu_activated, "check"));
      EXPECT_EQ(activated(loop), (std::vector<std::string>{"check"}));
      state = loop.main([] { return check_of(title_prefix + "bar", "Item check"); });
      ASSERT_TRUE(state);
      EXPECT_EQ(state->action, !answered);
      EXPECT_EQ(state->drawn, !answered);
    }
    answer = false;

    // A window made later draws the bar too.
    open("later", {500, 50});
    EXPECT_TRUE(laid_out("later", bar_height));

    // Not shown: the windows shrink back by the bar's height.
    menu.shown = false;
    ASSERT_TRUE(loop.main([&] { return p.set_application_menu(menu); }));
    EXPECT_TRUE(laid_out("bar", 0));
    EXPECT_TRUE(laid_out("later", 0));
  });
}

// ---- About ----

struct about_shown {
  std::string name, version, authors, comments, copyright, license, website, website_label, parent;
  bool logo = false, modal = true;
};

// What the shown About dialog says; the dialog is closed after reading.
std::optional<about_shown> read_about() {
  std::optional<about_shown> read;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w && !read; w = w->next) {
    if (!GTK_IS_ABOUT_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
    auto* d = GTK_ABOUT_DIALOG(w->data);
    auto text = [](const char* t) { return std::string(t ? t : ""); };
    about_shown a;
    a.name = text(gtk_about_dialog_get_program_name(d));
    a.version = text(gtk_about_dialog_get_version(d));
    for (auto* author = gtk_about_dialog_get_authors(d); author && *author; ++author)
      a.authors += *author + std::string(";");
    a.comments = text(gtk_about_dialog_get_comments(d));
    a.copyright = text(gtk_about_dialog_get_copyright(d));
    a.license = text(gtk_about_dialog_get_license(d));
    a.website = text(gtk_about_dialog_get_website(d));
    a.website_label = text(gtk_about_dialog_get_website_label(d));
    a.logo = gtk_about_dialog_get_logo(d) != nullptr;
    a.modal = gtk_window_get_modal(GTK_WINDOW(d));
    GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(d));
    a.parent = parent ? text(gtk_window_get_title(parent)) : "";
    gtk_widget_destroy(GTK_WIDGET(d));
    read = a;
  }
  g_list_free(windows);
  return read;
}

TEST(Menus, AboutShowsTheItemsOrElseTheMenusMetadata) {
  about_info own;
  own.name = "Own";
  own.version = "2.0.1";
  own.short_version = "2.0";
  own.authors = {"Ann", "Bo"};
  own.comments = "comments";
  own.copyright = "copyright";
  own.license = "license";
  own.website = "https://example.org/";
  own.website_label = "site";
  own.credits = "Cy\nDee";
  own.icon = rgba_image{1, 1, {1, 2, 3, 255}};
  menu_item with_own = item("own", key("1"));
  with_own.role = menu_role::about;
  with_own.about = own;
  menu_item without = item("menus", key("2"));
  without.role = menu_role::about;
  application_menu menu = bar({submenu("App", {with_own, without})});
  menu.about.name = "Menu's";
  menu.about.version = "1.0";

  about_shown from_item{
      "Own",  "2.0.1 (2.0)",          "Ann;Bo;", "comments", "copyright", "license", "https://example.org/",
      "site", title_prefix + "about", true,      false};
  about_shown from_menu{"Menu's", "1.0", "", "", "", "", "", "", title_prefix + "about", false, false};
  struct shown_by {
    const char* keys;
    const char* id;
    about_shown expected;
  };
  const shown_by cases[] = {{"ctrl+1", "own", from_item}, {"ctrl+2", "menus", from_menu}};
  driven_loop loop;
  loop.run([&] {
    auto& p = *loop.p;
    ASSERT_TRUE(loop.main([&] { return p.set_application_menu(menu); }));
    ASSERT_TRUE(loop.main([&] { return p.create_window(test_window("about")); }));
    const std::string id = x_window(title_prefix + "about");
    for (const auto& c : cases) {
      press(id, c.keys);
      // Reported after the dialog is shown.
      ASSERT_TRUE(loop.wait_for(loop_event::kind::menu_activated, c.id));
      auto read = loop.main(read_about);
      ASSERT_TRUE(read) << c.id;
      const about_shown& e = c.expected;
      EXPECT_EQ(read->name, e.name);
      EXPECT_EQ(read->version, e.version);
      EXPECT_EQ(read->authors, e.authors);
      EXPECT_EQ(read->comments, e.comments);
      EXPECT_EQ(read->copyright, e.copyright);
      EXPECT_EQ(read->license, e.license);
      EXPECT_EQ(read->website, e.website);
      EXPECT_EQ(read->website_label, e.website_label);
      EXPECT_EQ(read->parent, e.parent);
      EXPECT_EQ(read->logo, e.logo) << c.id;
      EXPECT_FALSE(read->modal);
    }
  });
}

}  // namespace
}  // namespace korvandel::platform
