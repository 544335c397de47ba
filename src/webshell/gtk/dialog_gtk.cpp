// The native message dialog: information kind, OK and Cancel with GTK's own labels, OK the
// default button, no owner window. gtk_dialog_run waits in a nested loop, so the window and
// the tray stay alive while the user reads it.
#include "webshell/gtk/backend_gtk.hpp"

namespace mvn::webshell::gtk {

bool GtkBackend::show_message_dialog(const MessageDialog& dialog) {
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                            GTK_BUTTONS_OK_CANCEL, "%s", dialog.message.c_str());
    gtk_window_set_title(GTK_WINDOW(box), dialog.title.c_str());
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    const gint response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    return response == GTK_RESPONSE_OK;
}

}  // namespace mvn::webshell::gtk
