// The genre names of ID3v1 and its common extensions (148), in genre-number
// order: the tag windows' genre list and the WMA tags' "(n)" genres.
#pragma once

constexpr int kId3GenreCount = 148;
extern const wchar_t* const kId3Genres[kId3GenreCount];
