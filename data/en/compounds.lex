# How a noun reads in a compound of nouns ("the keyboard layout"), which
# Portuguese turns round with "de": mostly a kind, bare ("a tela de login"),
# but the article where the modifier names one thing ("o botão do mouse") or
# the head a part of it ("a posição do cursor"). Only nouns whose first frame is the noun stand here, so
# that the order of an entry's frames stays as the pair lines give it.
# d: as the modifier: o = the thing itself (de and the article), a = after the
#    head as it stands, without de (o idioma padrão).
# h: as the head: o = a part or property of its modifier, which takes the
#    article (o tamanho da fonte); p = a tool for a kind, named in the plural
#    (o gerenciador de arquivos).

# Things of which the reader has one: the screen, the system, the document
# being edited (the mouse is marked in forms.lex, beside its plural).
annotation	(n,(d,o),,)
autocorrect	(n,(d,o),,)
battery	(n,(d,o),,)
browser	(n,(d,o,h,p),,)
calculator	(n,(d,o),,)
camera	(n,(d,o),,)
caption	(n,(d,o),,)
category	(n,(d,o),,)
chart	(n,(d,o),,)
clipboard	(n,(d,o),,)
computer	(n,(d,o),,)
desktop	(n,(d,o),,)
document	(n,(d,o),,)
function	(n,(d,o),,)
internet	(n,(d,o),,)
printer	(n,(d,o),,)
screen	(n,(d,o),,)
system	(n,(d,o),,)
table	(n,(d,o),,)
taskbar	(n,(d,o),,)
timer	(n,(d,o),,)
user	(n,(d,o),,)

# Nouns that qualify as an adjective would.
default	(n,(d,a),,)
standard	(n,(d,a),,)

# Parts and properties of a thing.
content	(n,(h,o),,)
element	(n,(h,o),,)
height	(n,(h,o),,)
language	(n,(h,o),,)
layout	(n,(h,o),,)
location	(n,(h,o),,)
margin	(n,(h,o),,)
orientation	(n,(h,o),,)
overview	(n,(h,o),,)
position	(n,(h,o),,)
preview	(n,(h,o),,)
resolution	(n,(h,o),,)
size	(n,(h,o),,)
status	(n,(h,o),,)
title	(n,(h,o),,)

# Tools and collections of a kind.
catalog	(n,(h,p),,)
collection	(n,(h,p),,)
gallery	(n,(h,p),,)
inspector	(n,(d,o,h,p),,)
manager	(n,(h,p),,)
viewer	(n,(h,p),,)
