// Replaced by the discovery and decoding sources.
