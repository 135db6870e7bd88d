// (filled by the archive writer)
