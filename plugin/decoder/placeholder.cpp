// Decoder core.
