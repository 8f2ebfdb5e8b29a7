/* Preloaded by sanitize.sh: libraries stay loaded until the process ends, so
 * the leak report at exit can still name the library (the graphics driver
 * unloads itself at exit) and lsan.supp can match it. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
