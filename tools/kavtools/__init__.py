"""Kavorin's content toolchain: writers and readable dumps for every data format."""
