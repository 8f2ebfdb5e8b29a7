# The downloader's runtime registers itself in the read-only hive that the
# start-up check reads; the hive is written beside the program at build time.
file(WRITE ${OUT} "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\V4\\Full]\r\n\"Version\"=\"4.8.09037\"\r\n\"Install\"=dword:00000001\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\V4\\Client]\r\n\"Version\"=\"4.8.09037\"\r\n\"Install\"=dword:00000001\r\n")
