# Reveal in the file manager, CD test, opening with an application, icons.
