// The file the shared precompiled headers are built with (see kv_precompiled_headers).
