"""Converts a WOFF font to plain TrueType data, which JUCE 7 can load. Usage: woff_to_ttf.py IN OUT"""
import sys

from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1])
font.flavor = None
font.save(sys.argv[2])
