// Context menus: the shell's items as a menu over a window's content, at a point of the
// content area or at the pointer. A popup's actions are a group of its own, on the menu
// widget; the next popup replaces the menu and with it the group.
#include <cmath>

#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/menu_model.hpp"
#include "platform/gtk/seat.hpp"

namespace korvandel::platform::gtk {

result<void> gtk_platform::popup_menu(const std::string& window_label, const std::vector<menu_item>& items,
                                      std::optional<position> at) {
  window_slot* slot = find_window(window_label);
  if (!slot) return fail("window not found");
  GtkWidget* window = GTK_WIDGET(slot->window);
  GdkWindow* area = gtk_widget_get_window(window);
  if (!area || !gtk_widget_get_mapped(window)) return fail("the window is not shown");
  // The menu takes the seat's pointer and keyboard while it is open. Without a seat GTK
  // fails too, but only after its assertions on the missing seat have flooded the log.
  GdkDisplay* display = gtk_widget_get_display(window);
  if (auto seat = seat_of(display); !seat) return fail("the menu could not be shown: " + seat.error().message);
  auto found = pointer_of(display);
  if (!at && !found) return fail("the menu could not be shown at the pointer: " + found.error().message);
  GdkDevice* pointer = found ? *found : nullptr;

  object_ptr<GSimpleActionGroup> group(g_simple_action_group_new());
  menu_builder builder(G_ACTION_MAP(group.get()), "popup", "item-", this, on_menu_action);
  auto model = builder.build(items);
  drop_popup();
  GtkWidget* menu = gtk_menu_new_from_model(G_MENU_MODEL(model.get()));
  popup_.reset(GTK_WIDGET(g_object_ref_sink(menu)));
  decorate(GTK_MENU_SHELL(menu), items);
  gtk_widget_insert_action_group(menu, "popup", G_ACTION_GROUP(group.get()));
  gtk_menu_attach_to_widget(GTK_MENU(menu), window, nullptr);

  GdkRectangle point{0, 0, 1, 1};
  if (at) {
    // `at` is where the page sees it: in the webview, which a drawn menu bar pushes down.
    point.x = static_cast<int>(std::lround(at->x));
    point.y = static_cast<int>(std::lround(at->y));
    if (slot->webview) {
      gtk_widget_translate_coordinates(GTK_WIDGET(slot->webview), window, point.x, point.y, &point.x, &point.y);
    }
  } else {
    gdk_window_get_device_position(area, pointer, &point.x, &point.y, nullptr);
  }

  // The menu takes the pointer and keyboard with the event that opened it. A command comes
  // with none: a press of the pointer stands in for it. While a button is still held (a
  // page opens its menu on the press of a right click), the stand-in is that press, so that
  // its release ends the click as for any menu GTK opens on a press, rather than landing
  // outside every item and closing the menu at once.
  GdkEvent* trigger = gtk_get_current_event();
  if (!trigger) {
    trigger = gdk_event_new(GDK_BUTTON_PRESS);
    trigger->button.window = GDK_WINDOW(g_object_ref(area));
    trigger->button.time = slot->press ? slot->press->time : GDK_CURRENT_TIME;
    trigger->button.button = slot->press ? slot->press->button : 0;
    if (pointer) gdk_event_set_device(trigger, pointer);
  }
  gtk_menu_popup_at_rect(GTK_MENU(menu), area, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
  // GTK gives up when it cannot take the pointer (another program holds it).
  if (!gtk_widget_get_visible(menu)) {
    drop_popup();
    return fail("the menu could not be shown");
  }
  return {};
}

// Its item may be the one being activated: then the menu is closed and let go of its
// window now (which may be going), and destroyed once the activation is over.
void gtk_platform::drop_popup() {
  if (!popup_) return;
  GtkWidget* menu = popup_.release();
  if (activating_ == 0) {
    gtk_widget_destroy(menu);
    g_object_unref(menu);
    return;
  }
  gtk_menu_popdown(GTK_MENU(menu));
  if (gtk_menu_get_attach_widget(GTK_MENU(menu))) gtk_menu_detach(GTK_MENU(menu));
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer widget) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(widget));
        return G_SOURCE_REMOVE;
      },
      menu, g_object_unref);
}

}  // namespace korvandel::platform::gtk
