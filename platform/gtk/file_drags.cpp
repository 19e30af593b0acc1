// Files dragged over a webview: entered, moved, left and dropped, in physical pixels.
#include <optional>

#include "platform/gtk/gtk_platform.hpp"

namespace korvandel::platform::gtk {
namespace {

bool carries_files(GdkDragContext* context) {
  GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
  }
  return false;
}

position physical(GtkWidget* widget, int x, int y) {
  int scale = gtk_widget_get_scale_factor(widget);
  return {double(x * scale), double(y * scale)};
}

loop_event take_drop(window_slot& slot) {
  if (slot.drag.leave_source) g_source_remove(slot.drag.leave_source);
  loop_event e{loop_event::kind::drag_dropped, slot.label};
  e.paths = std::move(slot.drag.paths);
  e.position = slot.drag.at;
  slot.drag = {};
  return e;
}

}  // namespace

gboolean gtk_platform::on_drag_motion(GtkWidget* widget, GdkDragContext* context, int x, int y, guint, gpointer data) {
  auto* slot = static_cast<window_slot*>(data);
  if (!carries_files(context)) return FALSE;
  drag_state& drag = slot->drag;
  if (drag.leave_source) {
    g_source_remove(drag.leave_source);
    drag.leave_source = 0;
  }
  drag.active = true;
  drag.at = physical(widget, x, y);
  // Entering is reported when the file list arrives (the webview asks for it itself).
  if (drag.entered) {
    loop_event e{loop_event::kind::drag_moved, slot->label};
    e.position = drag.at;
    slot->owner->emit(e);
  }
  return FALSE;
}

void gtk_platform::on_drag_data(GtkWidget* widget, GdkDragContext*, int x, int y, GtkSelectionData* selection, guint, guint,
                         gpointer data) {
  auto* slot = static_cast<window_slot*>(data);
  drag_state& drag = slot->drag;
  if (!drag.active || drag.entered) return;
  strv_ptr uris(gtk_selection_data_get_uris(selection));
  drag.paths.clear();
  for (gchar** uri = uris.get(); uri && *uri; ++uri) {
    if (string_ptr path{g_filename_from_uri(*uri, nullptr, nullptr)}) drag.paths.emplace_back(path.get());
  }
  drag.entered = true;
  if (!drag.dropping) drag.at = physical(widget, x, y);
  loop_event e{loop_event::kind::drag_entered, slot->label};
  e.paths = drag.paths;
  e.position = drag.at;
  gtk_platform* owner = slot->owner;
  std::optional<loop_event> dropped;
  if (drag.dropping) dropped = take_drop(*slot);  // the slot may be gone after the first emit
  owner->emit(e);
  if (dropped) owner->emit(*dropped);
}

void gtk_platform::on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
  auto* slot = static_cast<window_slot*>(data);
  if (!slot->drag.active || slot->drag.leave_source) return;
  // A drop starts with a leave; only a leave that no drop follows is reported.
  slot->drag.leave_source = g_idle_add(
      [](gpointer d) -> gboolean {
        auto* s = static_cast<window_slot*>(d);
        s->drag.leave_source = 0;
        if (s->drag.dropping) return G_SOURCE_REMOVE;
        bool entered = s->drag.entered;
        s->drag = {};
        if (entered) s->owner->emit({loop_event::kind::drag_left, s->label});
        return G_SOURCE_REMOVE;
      },
      slot);
}

gboolean gtk_platform::on_drag_drop(GtkWidget* widget, GdkDragContext* context, int x, int y, guint, gpointer data) {
  auto* slot = static_cast<window_slot*>(data);
  if (!carries_files(context) || !slot->drag.active) return FALSE;
  slot->drag.dropping = true;
  slot->drag.at = physical(widget, x, y);
  // Without the file list yet, the drop is reported when it arrives.
  if (slot->drag.entered) {
    gtk_platform* owner = slot->owner;
    owner->emit(take_drop(*slot));
  }
  return FALSE;
}

}  // namespace korvandel::platform::gtk
