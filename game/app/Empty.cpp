// Keeps the game archive non-empty before its first sources land.
