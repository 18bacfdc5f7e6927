# Menu bars, Open in, Window menus, openers, About, notice, help book.
